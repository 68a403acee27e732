# make run   installs what is missing, builds and starts the program
# make test  installs what is missing, builds and runs every test
PRESET ?= debug
BUILD  := build/$(PRESET)

.PHONY: all deps build test run bench asan clean screenshots package

all: build

deps:
	@bash scripts/deps.sh

build: deps
	@test -f $(BUILD)/build.ninja || cmake --preset $(PRESET)
	@cmake --build --preset $(PRESET)

# In a private D-Bus session with a throwaway keyring: the credential tests need a secret service and
# must never touch yours. Beside a private PostgreSQL server: the engine's tests run on it a second time.
test: build
	@bash scripts/with-postgres.sh bash scripts/with-keyring.sh ctest --preset $(PRESET)

run: build
	@$(BUILD)/finance/tavelo-finance

# Benchmarks want an optimised build.
bench:
	@$(MAKE) --no-print-directory PRESET=release build
	@build/release/bench/tavelo-bench $(BENCH_ARGS)
	@build/release/bench/tavelo-backup-bench $(BENCH_ARGS)
	@build/release/bench/tavelo-lines-bench $(BENCH_ARGS)
	@build/release/bench/tavelo-enterprises-bench $(BENCH_ARGS)
	@build/release/bench/tavelo-compare
	@build/release/bench/tavelo-pdf-bench $(BENCH_ARGS)
	@bash scripts/with-keyring.sh build/release/bench/tavelo-online-bench $(BENCH_ARGS)
	@bash scripts/with-postgres.sh build/release/bench/tavelo-server-bench
	@TAVELO_PG_FSYNC=on bash scripts/with-postgres.sh build/release/bench/tavelo-server-bench --postings-only

# Every test again under the address and undefined-behaviour sanitizers.
asan:
	@$(MAKE) --no-print-directory PRESET=asan test

# The Debian package of the release build, in build/release (see the README for installing it).
package:
	@$(MAKE) --no-print-directory PRESET=release build
	@cd build/release && cpack -G DEB

clean:
	rm -rf build

# The main screens rendered to PNG files under build/$(PRESET)/screenshots, at 1366 x 768 and 1024 x 600.
screenshots: deps
	@test -f $(BUILD)/build.ninja || cmake --preset $(PRESET)
	@cmake --build --preset $(PRESET) --target tavelo-screenshots
	@QT_QPA_PLATFORM=offscreen:configfile=$(CURDIR)/tests/finance/offscreen-1366x768.json \
		$(BUILD)/tests/finance/tavelo-screenshots $(BUILD)/screenshots
