# Thin wrapper over the CMake presets.
.PHONY: deps run test bench clean

JOBS ?= $(shell nproc)

deps:
	scripts/install-deps

run: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	build/release/bin/quillmarsh

test: deps
	cmake --preset ci
	cmake --build --preset ci -j $(JOBS)
	ctest --preset ci -j $(JOBS)

bench: deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	bench/run-all build/bench

clean:
	rm -rf build
