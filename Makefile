# The two commands: `make run` starts Corvik, `make test` runs every test.
# Both install what a fresh Debian machine lacks (with apt-get when run as root).

SHELL := /bin/bash
JOBS ?= $(shell nproc)
PACKAGES := build-essential cmake pkg-config libsqlite3-dev libncurses-dev libgtest-dev libgmock-dev libvips-dev libjpeg-dev liblcms2-dev libdeflate-dev
TEST_PACKAGES := tmux chromium sqlite3 python3 opensp w3c-sgml-lib libvips-tools default-jre-headless nodejs
BENCH_PACKAGES := libbenchmark-dev fd-find hyperfine libvips-tools libjpeg-turbo-progs llgal igal2 time
FUZZ_PACKAGES := clang libclang-rt-14-dev
# The package's tools and the build dependencies debian/control declares.
DEB_PACKAGES := debhelper dpkg-dev lintian bash-completion $(PACKAGES) sqlite3 opensp w3c-sgml-lib libvips-tools python3

.PHONY: run test deps test-deps build-release build-test bench storm fuzz deb clean

run: deps build-release
	@mkdir -p run
	@cp -n demo/*.[pP][nN][gG] run/ 2>/dev/null || true
	@cp help/CORVIK10.AST run/
	cd run && ../build/release/corvik

test: deps test-deps build-test
	cd build/test && ctest --output-on-failure -j $(JOBS) --timeout 300

deps:
	@scripts/ensure-packages $(PACKAGES)

test-deps:
	@scripts/ensure-packages $(TEST_PACKAGES)
	@scripts/ensure-test-tools

build-release:
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

build-test:
	cmake --preset test >/dev/null
	cmake --build --preset test -j $(JOBS)

bench: deps
	@scripts/ensure-packages $(BENCH_PACKAGES)
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	bench/run-all

storm: deps build-test
	CORVIK_STORM_RUNS=1000 build/test/tests/test_reliability --gtest_filter='KeyStorm*'

fuzz: deps
	@scripts/ensure-packages $(FUZZ_PACKAGES)
	tests/fuzz/run 60

# The Debian package, built from a copy of the tree in build/deb/ so that what
# dpkg-buildpackage writes beside its source folder lands there too, and the checkout stays
# clean. The .deb files, .buildinfo and .changes are left in build/deb/.
DEB_DIR := build/deb
deb:
	@scripts/ensure-packages $(DEB_PACKAGES)
	@set -e; rm -rf $(DEB_DIR); mkdir -p $(DEB_DIR)/corvik; \
	tar --exclude=./.git --exclude='./build*' --exclude='./obj-*' --exclude=./run \
	  --exclude=./compile_commands.json -cf - . | tar -xf - -C $(DEB_DIR)/corvik; \
	(cd $(DEB_DIR)/corvik && dpkg-buildpackage -us -uc -b --jobs-try=$(JOBS)); \
	rm -rf $(DEB_DIR)/corvik; \
	ls $(DEB_DIR)/*.deb

clean:
	rm -rf build
