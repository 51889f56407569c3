# The two commands of the Quick start: `make run` and `make test`.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc)
ARGS ?=
FUZZ_SECONDS ?= 20

.PHONY: run test test-asan test-tsan fuzz build deps deps-package deps-test deps-web web bench clean format release package

deps:
	@scripts/install-deps.sh

deps-package:
	@scripts/install-deps.sh --package

deps-test:
	@scripts/install-deps.sh --test

deps-web:
	@scripts/install-deps.sh --web

# The player alone: no test framework, no test, no benchmark is installed or built.
build: deps
	@cmake --preset default -DBUILD_TESTING=OFF >/dev/null
	@cmake --build --preset default -j $(JOBS) --target cdaudio

# ARGS are the player's options as a shell reads them: make run ARGS='--disc "Album Image.cue"'
run: build
	@$(BUILD_DIR)/cdaudio $(ARGS)

# The page in a browser: the same program compiled to WebAssembly by Debian's emscripten,
# a static site in one folder. Debian's emscripten finds its JavaScript modules through
# NODE_PATH.
WEB_DIR ?= build-web
web: deps-web
	@NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCDAUDIO_WERROR=ON >/dev/null
	@NODE_PATH=/usr/share/nodejs cmake --build $(WEB_DIR) -j $(JOBS)
	@echo "The page is in $(WEB_DIR)/site, ready for any static host. To try it here:"
	@echo "  python3 -m http.server --bind 127.0.0.1 --directory $(WEB_DIR)/site 8000"
	@echo "and open http://127.0.0.1:8000/ in a browser."

test: deps-test web
	@cmake --preset default -DBUILD_TESTING=ON >/dev/null
	@cmake --build --preset default -j $(JOBS)
	@ctest --preset default -j $(JOBS)

test-asan: deps-test
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

bench: deps-test
	@cmake --preset default -DBUILD_TESTING=ON >/dev/null
	@cmake --build --preset default -j $(JOBS) --target cdaudio-bench
	@$(BUILD_DIR)/bench/cdaudio-bench --benchmark_repetitions=5 --benchmark_min_time=0.2 --benchmark_report_aggregates_only=true

format:
	@scripts/format.sh

# A packager's build: Release, the player alone (no GoogleTest, no Google Benchmark),
# hardened as Debian builds its packages.
HARDENING_CXXFLAGS = -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection -fcf-protection
HARDENING_LDFLAGS = -Wl,-z,relro -Wl,-z,now
release: deps
	@cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCDAUDIO_WERROR=ON \
	  -DCMAKE_CXX_FLAGS="$(HARDENING_CXXFLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(HARDENING_LDFLAGS)" >/dev/null
	@cmake --build build-release -j $(JOBS)

# A Debian package of the release build (CPack): build-release/cdaudio_VERSION_ARCH.deb.
# Reproducible: every time stamp in it is SOURCE_DATE_EPOCH, the last commit's time when
# it is not set, so two packages of the same commit are the same bytes.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
package: deps-package release
	@cd build-release && SOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH) cpack -G DEB >/dev/null && ls -1 "$$PWD"/cdaudio_*.deb

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) build-release $(WEB_DIR)

fuzz: deps-test
	@scripts/fuzz.sh $(FUZZ_SECONDS)

test-tsan: deps-test
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan -j $(JOBS) --target real_drive_test image_audio_test music_test hostile_audio_test read_ahead_test \
	  lookup_test
	@build-tsan/tests/real_drive_test && build-tsan/tests/image_audio_test && build-tsan/tests/music_test \
	  && build-tsan/tests/hostile_audio_test && build-tsan/tests/read_ahead_test && build-tsan/tests/lookup_test
