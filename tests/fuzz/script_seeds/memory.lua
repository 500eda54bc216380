local t = tandemo
t.write32(0x10000000, 0x12345678)
print(t.read_bytes(0x10000000, 4), t.read16(0x10000002))
t.on_trap("DmWrite", function(c) return t.stack_long(0) end)
t.on_frame(function(n) t.stop() end)
t.set_register("sr", 0x2700)
