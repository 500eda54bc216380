# Tandemo: the two set-up commands.
#   make run    installs what is missing, builds and runs Tandemo
#   make test   installs what is missing, builds and runs every test
#   make install PREFIX=dir   installs Tandemo under dir (default /usr/local)
#   make package              builds the Debian package in the build folder
#   make fuzz SECONDS=N       builds the fuzzers (clang) and runs each for N seconds
# Options: SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer;
#          SANITIZE=thread builds with ThreadSanitizer (tests/thread_sanitizer.supp);
#          BUILD=dir picks the build folder.

SANITIZE ?= 0
ifeq ($(SANITIZE),1)
BUILD ?= build-sanitize
CMAKE_FLAGS += -DTANDEMO_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
else ifeq ($(SANITIZE),thread)
BUILD ?= build-tsan
CMAKE_FLAGS += -DTANDEMO_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
export TSAN_OPTIONS = suppressions=$(CURDIR)/tests/thread_sanitizer.supp halt_on_error=1 second_deadlock_stack=1 history_size=7
else
BUILD ?= build
endif
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all setup build run test bench clean install package fuzz

all: build

setup:
	@tools/setup.sh

build: setup
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@tools/run.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack -G DEB

bench: build
	$(BUILD)/bench/tandemo-bench
	$(BUILD)/bench/tandemo-snapshot-bench

SECONDS ?= 60
fuzz: setup
	@tests/fuzz/run_fuzzers.sh $(SECONDS)

clean:
	rm -rf build build-sanitize build-fuzz
