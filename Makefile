# benice: `make run` plays the show, `make test` runs every test.
BUILD      ?= build
BUILD_SAN  ?= build-san
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
ARGS       ?=

# Debian packages the build, the tests and the tools need.
PACKAGES = build-essential cmake pkg-config libsdl2-dev libxmp-dev libncurses-dev libpng-dev libpulse-dev libxdamage-dev \
           libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev fonts-dejavu-core \
           ffmpeg sox xvfb xauth libopenmpt-dev

.PHONY: all deps build run test bench assets listen contact-sheet sanitize fuzz install clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  if [ "$$(id -u)" = 0 ]; then apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  elif command -v sudo >/dev/null; then sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else echo "Please run: apt-get install $$missing"; exit 1; fi; \
	fi

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/benice --data data $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The presenter's benchmark needs a display: without one, the benchmarks run under Xvfb.
BENCH_DISPLAY = $(if $(DISPLAY)$(WAYLAND_DISPLAY),,xvfb-run -a -s "-screen 0 3840x2160x24")

bench: build
	./$(BUILD)/bench/benice_sequence_bench
	$(BENCH_DISPLAY) ./$(BUILD)/bench/benice_bench $(ARGS)

# Regenerates data/ from the programs in tools/.
assets: build
	cmake --build $(BUILD) --target assets

listen: build
	cmake --build $(BUILD) --target listen

contact-sheet: build
	cmake --build $(BUILD) --target contact-sheet

sanitize: deps
	cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBENICE_SANITIZE=ON
	cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && ctest --output-on-failure -j $(JOBS)
	./$(BUILD_SAN)/benice --data data --headless

# Fuzz targets (clang, libFuzzer) in build-fuzz/, each run FUZZ_SECONDS (default 60).
fuzz:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES) clang libclang-rt-dev"
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DBENICE_FUZZ=ON -DFUZZ_SECONDS=$(or $(FUZZ_SECONDS),60)
	cmake --build build-fuzz -j $(JOBS) --target fuzz

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(BUILD_SAN)
