local t = tandemo
t.on_write(0x10000100, 16, function(hit) return hit.address == 0x10000100 end)
t.on_read(0xFFFFF000, 0x1000, function(hit) t.write8(0x10000100, hit.pc & 0xFF) end)
t.on_access(0x10000000, 0x10000, function(hit) if hit.write then t.exit(1) end end)
