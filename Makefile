# Tandemo: the two set-up commands.
#   make run    installs what is missing, builds and runs Tandemo
#   make test   installs what is missing, builds and runs every test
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

.PHONY: all setup build run test bench clean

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

bench: build
	$(BUILD)/bench/tandemo-bench

clean:
	rm -rf build build-sanitize
