#!/bin/sh
# Runs Tandemo from the build folder: the user's pilot.rom when there is one in the current
# folder, otherwise the demo firmware built with Tandemo.
BUILD=${1:-build}
if [ -f pilot.rom ]; then
  exec "$BUILD/tandemo"
elif [ -f "$BUILD/firmware/demo.rom" ]; then
  exec "$BUILD/tandemo" --rom "$BUILD/firmware/demo.rom"
else
  echo "No pilot.rom here and no demo firmware built; see the README." >&2
  exit 1
fi
