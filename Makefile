# Front door: "make run" and "make test" set up everything they need.
BUILD_DIR ?= build
BENCH_DIR ?= build-bench
SANITIZE_DIR ?= build-sanitize
CMAKE_FLAGS ?=
# Extra switches for the monitor: make run ARGS="DEBUG ONCE"
ARGS ?=
# WERROR=1 turns compiler warnings into errors (CI builds with it).
WERROR ?=

ifneq ($(WERROR),)
CMAKE_FLAGS += -DDRENMOR_WERROR=ON
endif

.PHONY: all deps configure build test run bench sanitize clean

all: build

deps:
	@./scripts/install-deps.sh

# Configures once; a later WERROR=1 switches an existing build folder over.
configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS); \
	elif [ -n "$(WERROR)" ] && ! grep -q '^DRENMOR_WERROR:BOOL=ON' $(BUILD_DIR)/CMakeCache.txt; then \
	  cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS); \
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

# The tests built with AddressSanitizer and UndefinedBehaviorSanitizer, in a folder of their own.
sanitize: deps
	@if [ ! -f $(SANITIZE_DIR)/build.ninja ]; then \
	  cmake -S . -B $(SANITIZE_DIR) -G Ninja -DDRENMOR_SANITIZE=ON; \
	fi
	@cmake --build $(SANITIZE_DIR)
	@./scripts/run-tests.sh $(SANITIZE_DIR)

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR) $(SANITIZE_DIR)
