# benice: `make run` plays the show, `make test` runs every test.
BUILD      ?= build
BUILD_SAN  ?= build-san
BUILD_TSAN ?= build-tsan
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
ARGS       ?=

# Debian packages the build, the tests and the tools need.
PACKAGES = build-essential cmake pkg-config libsdl2-dev libxmp-dev libncurses-dev libpng-dev libpulse-dev libxdamage-dev \
           libxcb-shm0-dev libxcb-present-dev libwayland-dev wayland-protocols weston \
           libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev fonts-dejavu-core \
           ffmpeg sox xvfb xauth xdotool x11-utils libopenmpt-dev python3 pulseaudio pulseaudio-utils \
           desktop-file-utils appstream lintian debhelper

.PHONY: all deps build show run test bench assets listen contact-sheet sanitize tsan fuzz install uninstall deb clean \
        web web-deps web-serve web-test

# The web page: emscripten, Debian's libxmp source (through apt); for its tests the three
# browser engines (WebKit's under Xvfb), Debian's WebSocket module for Firefox's driver,
# and a sound server for the live pages.
WEB_BUILD    ?= build-web
WEB_PACKAGES  = emscripten dpkg-dev libxmp-dev nodejs python3 chromium firefox-esr webkit2gtk-driver \
                node-ws xvfb xauth pulseaudio
WEB_PORT     ?= 0
# Debian's emscripten finds its JavaScript modules there whichever node runs it.
WEB_ENV       = NODE_PATH=/usr/share/nodejs JOBS=$(JOBS)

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

# The program alone: the tests, benchmarks and tools wait for `make test`.
show: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target benice

run: show
	./$(BUILD)/benice --data data $(ARGS)

# With the web toolchain on the machine (make web-deps), the page's tests run too.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@if command -v emcc >/dev/null && [ -x /usr/bin/chromium ]; then $(MAKE) --no-print-directory web-test; \
	else echo "make test: no emscripten or chromium, the web page's tests are left out (make web-deps)"; fi

# Each benchmark program writes its results as JSON; one table of the figures follows.
# The presenter's benchmark needs a display: without one, the benchmarks run under Xvfb.
BENCH_PROGRAMS = benice_sequence_bench benice_bench
BENCH_DISPLAY = $(if $(DISPLAY)$(WAYLAND_DISPLAY),,xvfb-run -a -s "-screen 0 3840x2160x24")
bench: build
	@set -e; for p in $(BENCH_PROGRAMS); do \
	  $(BENCH_DISPLAY) ./$(BUILD)/bench/$$p --benchmark_out=$(BUILD)/bench/$$p.json --benchmark_out_format=json $(ARGS); \
	done
	@python3 bench/table.py $(foreach p,$(BENCH_PROGRAMS),$(BUILD)/bench/$(p).json)
	@if command -v emcc >/dev/null && [ -x /usr/bin/chromium ]; then $(MAKE) --no-print-directory web && \
	  $(WEB_ENV) node bench/web_virtual.mjs $(BUILD)/web && $(WEB_ENV) node bench/web_live.mjs $(BUILD)/web; fi

# Regenerates data/ from the programs in tools/.
assets: build
	cmake --build $(BUILD) --target assets

listen: build
	cmake --build $(BUILD) --target listen

contact-sheet: build
	cmake --build $(BUILD) --target contact-sheet

# LeakSanitizer leaves out the block libdbus keeps for good (tools/lsan.supp). The GL
# driver's start-up block cannot be named so (the driver is unloaded before the report),
# so the sanitizer build's window is drawn without GL.
SAN_ENV    = LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp
SAN_WINDOW = $(SAN_ENV) SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0

sanitize: deps
	cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBENICE_SANITIZE=ON
	cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && $(SAN_ENV) ctest --output-on-failure -j $(JOBS)
	$(SAN_ENV) ./$(BUILD_SAN)/benice --data data --headless
	$(SAN_WINDOW) SDL_AUDIODRIVER=dummy xvfb-run -a ./$(BUILD_SAN)/benice --data data --press-key-at 10 </dev/null

# ThreadSanitizer: the tests whose code runs threads (the music's, the presenting thread,
# the sound device's callback, the frames' workers, the encoder's pipes, the chunks'
# encoders and their joiner), then a short live show under Xvfb that plays into a
# PulseAudio null sink of its own. The libraries built without the sanitizer are named
# in tools/tsan.supp.
TSAN_ENV   = TSAN_OPTIONS="suppressions=$(CURDIR)/tools/tsan.supp second_deadlock_stack=1"
TSAN_TESTS = ^(Music[A-Za-z]*|Presenting|Window|Terminal|FramesSink|Outputs|Progress|Record|ChunkedRecord|Screenshot|SeedOneShow|WholeShow)[.]

tsan: deps
	cmake -S . -B $(BUILD_TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBENICE_TSAN=ON
	cmake --build $(BUILD_TSAN) -j $(JOBS)
	cd $(BUILD_TSAN) && $(TSAN_ENV) ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'
	$(TSAN_ENV) tools/with-null-sink xvfb-run -a ./$(BUILD_TSAN)/benice --data data --press-key-at 700 </dev/null

# Fuzz targets (clang, libFuzzer) in build-fuzz/: each of FUZZ_TARGETS (default all) as
# FUZZ_JOBS processes (default 1) for FUZZ_SECONDS (default 60).
fuzz:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES) clang libclang-rt-dev"
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DBENICE_FUZZ=ON -DFUZZ_SECONDS=$(or $(FUZZ_SECONDS),60) \
	  -DFUZZ_JOBS=$(or $(FUZZ_JOBS),1) -DFUZZ_TARGETS="$(FUZZ_TARGETS)"
	cmake --build build-fuzz -j $(JOBS) --target fuzz

web-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(WEB_PACKAGES)"

# build/web/: index.html, its script and WebAssembly, the data files.
web: web-deps
	$(WEB_ENV) web/libxmp.sh $(WEB_BUILD)/xmp
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD)/cmake -DCMAKE_BUILD_TYPE=Release \
	  -DXMP_DIR=$(abspath $(WEB_BUILD))/xmp -DWEB_OUT=$(abspath $(BUILD))/web >/dev/null
	$(WEB_ENV) cmake --build $(WEB_BUILD)/cmake -j $(JOBS)

web-serve: web
	python3 -u -m http.server --bind 127.0.0.1 --directory $(BUILD)/web $(WEB_PORT)

# In every engine installed (WEB_ENGINES=chromium,firefox,webkit picks); screenshots in $(BUILD)/web-test/.
web-test: web build
	$(WEB_ENV) node tests/web/run.mjs $(BUILD)/web tests/data/seed1-checksums.csv $(BUILD)/benice data

# `make uninstall` removes what `make install` put down, as its record lists it: cmake's
# manifest with DESTDIR in front, which cmake leaves out, added to what earlier installs
# (another PREFIX) listed. The tests install elsewhere and keep records of their own.
INSTALLED ?= $(BUILD)/installed.txt
install: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target benice benice-icons
	cmake --install $(BUILD) --prefix $(PREFIX)
	@{ if [ -f $(INSTALLED) ]; then cat $(INSTALLED); fi; \
	  while IFS= read -r f || [ -n "$$f" ]; do printf '%s%s\n' "$${DESTDIR-}" "$$f"; done \
	    < $(BUILD)/install_manifest.txt; } | sort -u > $(INSTALLED).new && mv $(INSTALLED).new $(INSTALLED)

# Shared folders (bin, share/applications, the icon theme's) stay; the program's own go
# when they are empty.
uninstall:
	@test -f $(INSTALLED) || { echo "make uninstall: no $(INSTALLED): nothing was installed from $(BUILD)"; exit 1; }
	@while IFS= read -r f || [ -n "$$f" ]; do \
	  if [ -e "$$f" ] || [ -L "$$f" ]; then rm -f -- "$$f" && echo "removed $$f"; fi; \
	  case "$${f%/*}" in */benice) rmdir -- "$${f%/*}" 2>/dev/null || true ;; esac; \
	done < $(INSTALLED)
	@rm -f $(INSTALLED)

# The Debian package, built by debhelper from a copy of the tree (the files git knows) in
# $(BUILD)/deb/, then checked by lintian. The tests run with DEB_BUILD_OPTIONS= (make test
# runs them on this tree).
DEB_DIR             = $(BUILD)/deb
DEB_BUILD_OPTIONS  ?= nocheck
deb: deps
	rm -rf $(DEB_DIR) && mkdir -p $(DEB_DIR)/benice
	git ls-files -z --cached --others --exclude-standard | \
	  tar --null -T - --ignore-failed-read -cf - | tar -xf - -C $(DEB_DIR)/benice
	cd $(DEB_DIR)/benice && DEB_BUILD_OPTIONS="$(DEB_BUILD_OPTIONS)" dpkg-buildpackage -b -us -uc -j$(JOBS)
	lintian --fail-on error,warning --display-info $(DEB_DIR)/benice_*.changes
	@echo "make deb: $$(ls $(DEB_DIR)/benice_*.deb); install it with: apt-get install ./$$(ls $(DEB_DIR)/benice_*.deb)"

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_TSAN) $(WEB_BUILD)
