#!/usr/bin/env python3
"""Going back in time, measured as GDB sees it: over the remote protocol, on the stray-pointer
program whose stray store lies some 500 million instructions in, with a history of at least
1,000,000,000 instructions.
   bench/reverse_bench.py build/tandemo build/bench/workload/stray_far.rom [RUNS]
Prints medians and ranges of: reverse-stepi ("bs") at points spread over the history, a
reverse-continue ("bc") back to the stray store with a write watchpoint on its victim (from
the present, and from 500,000,000 instructions after the store, in as many processes as
tandemo chooses and in one), and the recording's memory."""
import random
import re
import socket
import statistics
import subprocess
import sys
import time

VICTIM = 0x1000100C  # state.guarded
WANTED = 1_000_000_000
BACK = 500_000_000


def frame(payload):
    return ('$%s#%02x' % (payload, sum(payload.encode()) & 0xFF)).encode()


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(('127.0.0.1', port))
        self.buffer = b''
        self.ask('QStartNoAckMode')
        self.sock.sendall(b'+')

    def packet(self):
        while True:
            m = re.search(rb'\$([^#]*)#..', self.buffer)
            if m:
                self.buffer = self.buffer[m.end():]
                return m.group(1).decode()
            data = self.sock.recv(65536)
            if not data:
                raise EOFError('tandemo went away')
            self.buffer += data

    def ask(self, payload):
        self.sock.sendall(frame(payload))
        while True:
            answer = self.packet()
            if not answer.startswith('O') or answer == 'OK':
                return answer

    def monitor(self, line):
        answer = self.ask('qRcmd,' + line.encode().hex())
        return bytes.fromhex(answer).decode() if answer not in ('OK', '') else ''


def history_span(client):
    m = re.search(r'instructions (\d+) to (\d+)', client.monitor('history'))
    return int(m.group(1)), int(m.group(2))


def summary(name, values, unit):
    values = sorted(values)
    print('%-40s median %8.1f %s (range %.1f to %.1f, %d runs)'
          % (name, statistics.median(values), unit, values[0], values[-1], len(values)))


def main():
    tandemo, rom = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    proc = subprocess.Popen([tandemo, '--headless', '--gdb', '0', '--debug', '--ram-size', '256',
                             '--rom', rom], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, text=True)
    for line in proc.stdout:
        found = re.search(r'waiting for GDB on port (\d+)', line)
        if found:
            break
    client = Client(int(found.group(1)))
    start = time.monotonic()
    while history_span(client)[1] < WANTED:
        client.sock.sendall(frame('c'))
        time.sleep(2)
        client.sock.sendall(b'\x03')
        client.packet()
    recorded = time.monotonic() - start
    first, present = history_span(client)
    print('history of %d instructions recorded in %.1f s of host time' % (present - first, recorded))
    print(client.monitor('history'), end='')

    steps = []
    rng = random.Random(7)
    for _ in range(runs):
        point = rng.randrange(first + 1, present)
        client.monitor('seek %d' % point)
        t = time.monotonic()
        reply = client.ask('bs')
        steps.append((time.monotonic() - t) * 1000)
        assert reply.startswith('T05'), reply
    summary('reverse-stepi anywhere in the history', steps, 'ms')

    # Back to the stray store with a write watchpoint on its victim: from the present, and
    # from the point 500,000,000 instructions after the store.
    def reverse_continue(point):
        client.monitor('seek %d' % point)
        assert client.ask('Z2,%x,4' % VICTIM) == 'OK'
        t = time.monotonic()
        reply = client.ask('bc')
        elapsed = (time.monotonic() - t) * 1000
        assert 'watch:' in reply, reply
        client.ask('z2,%x,4' % VICTIM)
        return elapsed, int(re.search(r'now at (\d+)', client.monitor('history')).group(1))

    def far_back(at):
        elapsed, arrived = reverse_continue(at + BACK)
        assert arrived == at, 'stopped at %d, not at the stray store %d' % (arrived, at)
        return elapsed

    processes = client.monitor('search-processes').strip()
    backs, far, alone = [], [], []
    for _ in range(max(3, runs // 2)):
        elapsed, at = reverse_continue(present)
        backs.append(elapsed)
        far.append(far_back(at))
    print('the stray store is instruction %d, %d instructions before the present'
          % (at, present - at))
    print(processes)
    summary('reverse-continue to it from the present', backs, 'ms')
    summary('reverse-continue to it, %d back' % BACK, far, 'ms')
    # The same search in tandemo's own process alone.
    client.monitor('search-processes 1')
    for _ in range(max(3, runs // 2)):
        alone.append(far_back(at))
    summary('the same in one process', alone, 'ms')
    client.sock.sendall(frame('k'))
    proc.wait(timeout=60)


if __name__ == '__main__':
    main()
