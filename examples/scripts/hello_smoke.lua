-- Smoke test of the demo application: install hello.prc, launch it, check its screen,
-- return home and tap the scribble area. Ends with status 0 when everything looked right,
-- 1 otherwise.
--   tandemo --headless --script hello_smoke.lua --script-arg path/to/hello.prc
local t = tandemo
local prc = t.args[1] or "hello.prc"

local failures = 0
local function check(ok, what)
  print((ok and "ok   " or "FAIL ") .. what)
  if not ok then failures = failures + 1 end
end

-- Is any pixel dark in the rows y0..y1?
local function ink(y0, y1)
  local frame = t.frame()
  for y = y0, y1 do
    for i = y * 20 + 1, y * 20 + 20 do
      if frame:byte(i) ~= 0 then return true end
    end
  end
  return false
end

local launched = {}
t.on_launch(function(name) launched[#launched + 1] = name end)

t.run_ms(1500)                      -- boot to the home screen
check(t.screen_hash() ~= "00000000", "the home screen is shown")
t.install(prc)
t.run_ms(200)

local home = t.screen_hash()
t.button("app1")                    -- the first application button launches it
check(t.run_until(function() return launched[1] ~= nil end, 16580000) == "done",
      "an application was launched")
check(launched[1] == "Hello", "the launched application is Hello (got " .. tostring(launched[1]) .. ")")
t.run_ms(500)
check(t.screen_hash() ~= home, "the application's screen differs from the home screen")
check(ink(8, 15), "the greeting's row has text")

t.button("up")                      -- any other button returns home
t.run_ms(500)
check(ink(0, 7), "the home screen's title is back")

t.tap(80, 120)                      -- a tap in the scribble area sets a pixel
t.run_ms(200)
check(t.pixel(80, 120) == 1, "the tap left a dot in the scribble area")

t.exit(failures == 0 and 0 or 1)
