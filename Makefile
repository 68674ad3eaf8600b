# Front door: "make run" and "make test" set up everything they need.
BUILD_DIR ?= build
BENCH_DIR ?= build-bench
CMAKE_FLAGS ?=
# Extra switches for the monitor: make run ARGS="DEBUG ONCE"
ARGS ?=

.PHONY: all deps configure build test run bench clean

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS); \
	fi

build: configure
	@cmake --build $(BUILD_DIR)

test: build
	@./scripts/run-tests.sh $(BUILD_DIR)

run: build
	@./scripts/run-monitor.sh $(BUILD_DIR) $(ARGS)

bench: deps
	@if [ ! -f $(BENCH_DIR)/build.ninja ]; then \
	  cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRENMOR_BENCH=ON -DDRENMOR_TESTS=OFF; \
	fi
	@cmake --build $(BENCH_DIR)
	@./scripts/run-bench.sh $(BENCH_DIR)

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR)
