# The two commands of the README: `make test` and `make run`; `make bench` runs
# the benchmarks that `make test` only builds.
.PHONY: all deps build build-asan test test-unit test-asan bench run clean

BUILD_DIR ?= build
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc)

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTLE_SANITIZE=ON \
	  -DVANTLE_BENCHMARKS=OFF -DVANTLE_DESKTOP_TESTS=OFF >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)

test-unit: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-asan: build-asan
	@ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

test: test-unit test-asan

# BENCH_ARGS passes options through, e.g. BENCH_ARGS=--benchmark_filter=Search
bench: build
	@$(BUILD_DIR)/vantle-bench $(BENCH_ARGS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no graphical display (DISPLAY and WAYLAND_DISPLAY are unset); start Vantle from a desktop session." >&2; \
	  exit 1; \
	fi
	@$(BUILD_DIR)/vantle

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
