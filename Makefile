# The two commands of the README: `make test` and `make run`; `make bench` runs
# the benchmarks that `make test` only builds.
.PHONY: all deps build build-asan bw-cli test test-unit test-asan test-tsan bench run clean install uninstall deb format fuzz tsan

BUILD_DIR ?= build
PREFIX ?= /usr/local
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc)

all: build

deps:
	@scripts/install-deps

# The optimised build is a Release build, so a packager's configuration is
# the one tested; the sanitizer build below is the debug one.
build: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTLE_WERROR=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTLE_SANITIZE=ON \
	  -DVANTLE_WERROR=ON -DVANTLE_BENCHMARKS=OFF -DVANTLE_DESKTOP=OFF >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)

# The real Bitwarden CLI, pinned, for the tests that drive it (tests/bwserver).
bw-cli:
	@scripts/install-bw-cli $(BUILD_DIR)/bw-cli

test-unit: build bw-cli
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-asan: build-asan
	@ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

test: test-unit test-asan test-tsan

# The parsers under libFuzzer (clang), each for FUZZ_SECONDS, at the lowest
# CPU priority; `make test` replays the saved inputs of fuzz/ instead.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/install-deps --fuzz
	@scripts/run-fuzz $(FUZZ_DIR) $(FUZZ_SECONDS)

# The unit and harness tests under ThreadSanitizer (no desktop, no bw CLI);
# part of `make test`, and `make tsan` alone.
TSAN_DIR ?= build-tsan
test-tsan: deps
	@cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTLE_TSAN=ON \
	  -DVANTLE_WERROR=ON -DVANTLE_BENCHMARKS=OFF -DVANTLE_DESKTOP=OFF >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target vantle-unit-tests vantle-harness
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS) -LE 'bwserver|checks|fuzz'

tsan: test-tsan

# Five repetitions of each, reported as mean, median, spread and the fastest
# (see bench/min_statistic.h). Override, e.g. BENCH_ARGS=--benchmark_filter=Search
BENCH_ARGS ?= --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
bench: build
	@$(BUILD_DIR)/vantle-bench $(BENCH_ARGS)

# The figures of the real program measured from outside (start, hotkey,
# search, copy, memory, idle CPU) as a Markdown table; see
# bench/figures/measure.py. Uses the program already built and builds it only
# when it is missing. E.g. FIGURES_ARGS="--runs 2 --idle-seconds 10"
FIGURES_ARGS ?=
.PHONY: figures
# Then, with the real CLI (make bw-cli) against the loopback server, the
# figures only it shows (bench/figures/real_cli.py), e.g.
# REAL_CLI_ARGS="--runs 1 --items 0".
REAL_CLI_ARGS ?=
# Samples of `vantle --toggle` on headless sway and mutter (GNOME's compositor).
WAYLAND_SAMPLES ?= 10
figures: deps
	@[ -x $(BUILD_DIR)/vantle ] || $(MAKE) --no-print-directory build
	@VANTLE=$(abspath $(BUILD_DIR))/vantle bench/figures/run.sh $(FIGURES_ARGS)
	@echo
	@echo "Desktops without a built-in hotkey: a key bound to \`vantle --toggle\` (headless, the program through XWayland)"
	@echo
	@echo "| Figure | Goal | Focused | Second start ended |"
	@echo "|---|---|---|---|"
	@for desktop in sway mutter; do \
	  VANTLE=$(abspath $(BUILD_DIR))/vantle bench/figures/wayland_toggle.sh $$desktop $(WAYLAND_SAMPLES) 2>/dev/null || \
	    echo "| \`vantle --toggle\`, $$desktop | ≤ 100 ms | failed (run bench/figures/wayland_toggle.sh $$desktop) | |"; \
	done
	@$(MAKE) --no-print-directory bw-cli
	@echo
	@tests/bwserver/run_in_private_network.sh bench/figures/real_cli.py \
	  --bw $(abspath $(BUILD_DIR))/bw-cli/node_modules/.bin/bw \
	  --harness $(abspath $(BUILD_DIR))/vantle-harness $(REAL_CLI_ARGS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no graphical display (DISPLAY and WAYLAND_DISPLAY are unset); start Vantle from a desktop session." >&2; \
	  exit 1; \
	fi
	@$(BUILD_DIR)/vantle

# `make install PREFIX=~/.local`; DESTDIR is honoured. The list of installed
# files is kept apart from CMake's manifest, which packaging overwrites.
install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX) --strip
	@cp $(BUILD_DIR)/install_manifest.txt $(BUILD_DIR)/installed-files.txt

uninstall:
	@if [ ! -f $(BUILD_DIR)/installed-files.txt ]; then \
	  echo "make uninstall: nothing was installed from $(BUILD_DIR)" >&2; exit 1; \
	fi
	@xargs -d '\n' rm -fv -- <$(BUILD_DIR)/installed-files.txt
	@rm $(BUILD_DIR)/installed-files.txt

# The Debian package vantle_<version>_<arch>.deb, copied to this folder.
deb: build
	@cmake --build $(BUILD_DIR) --target package
	@cp $(BUILD_DIR)/vantle_*.deb .

# Formats every C++ file in place (the format check of `make test` fails on
# one that is not).
format: deps
	@tools/format.sh

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR) $(TSAN_DIR)
