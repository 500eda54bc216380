#!/usr/bin/env python3
"""Runs tandemo (the arguments) with a GDB client attached that continues the device with no
breakpoint set and stays attached until tandemo ends; prints tandemo's output.
   bench/gdb_client.py build/tandemo --headless ... --gdb 0"""
import re
import socket
import subprocess
import sys


def frame(payload):
    return ('$%s#%02x' % (payload, sum(payload.encode()) & 0xFF)).encode()


def main():
    tandemo = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL, text=True)
    output = []
    for line in tandemo.stdout:
        output.append(line)
        found = re.search(r'waiting for GDB on port (\d+)', line)
        if found:
            break
    else:
        sys.stdout.write(''.join(output))
        return tandemo.wait()
    client = socket.create_connection(('127.0.0.1', int(found.group(1))))
    # What GDB does on attaching: the stop reason and the registers, then continue.
    for packet in ('QStartNoAckMode', '?', 'g', 'vCont;c'):
        client.sendall(b'+' + frame(packet))
        if packet != 'vCont;c':
            client.recv(4096)
    output.extend(tandemo.stdout)
    tandemo.wait()
    client.close()
    sys.stdout.write(''.join(output))
    return tandemo.returncode


if __name__ == '__main__':
    sys.exit(main())
