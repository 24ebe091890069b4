# Set-up, build, run and test in one command each.
#   make run    installs what is missing, builds and starts the main program
#   make test   installs what is missing, builds with sanitizers and runs every test
#   make bench  builds optimised, runs the benchmarks and writes $(BUILD)/bench/report.md
#   make bench-readme  copies that report's table into README.md
#   make fuzz   builds the fuzz targets (clang) and runs each for FUZZ_SECONDS
#   make package builds the Debian package from the optimised build, into $(BUILD)/package

JOBS      ?= $(shell nproc)
BUILD     ?= build
TESTBUILD ?= build-test
FUZZBUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# The whole fuzz stage of `make test`, all targets together: each fuzzes its share (the regression
# inputs are always replayed).
TEST_FUZZ_BUDGET ?= 30
EDITION   ?= lumivue-uhd-13m-af
CMAKE_GEN := -G Ninja

.PHONY: all deps build run test bench bench-readme fuzz fuzz-build package clean

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DLUMI_TESTS=OFF -DLUMI_BENCH=ON

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run-program $(BUILD)/bin $(EDITION)

# The test builds carry line tables only (-g1): the sanitizers' reports still name files and
# lines, and the compiler does about half the work of full debug information.
$(TESTBUILD)/build.ninja:
	cmake -S . -B $(TESTBUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DLUMI_SANITIZE=ON -DLUMI_TESTS=ON \
	      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
	      -DLUMI_PCH=ON -DLUMI_TEST_CODE_OPTIONS=-O0

test: deps $(TESTBUILD)/build.ninja
	cmake --build $(TESTBUILD) -j $(JOBS)
	$(MAKE) --no-print-directory fuzz-build
	bash scripts/run-fuzz-stage $(FUZZBUILD) $(JOBS) budget $(TEST_FUZZ_BUDGET)
	cd $(TESTBUILD) && ctest -j $(JOBS) --output-on-failure --timeout 600

$(FUZZBUILD)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DLUMI_TESTS=OFF \
	      -DLUMI_FUZZ=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1"

fuzz-build: deps $(FUZZBUILD)/build.ninja
	cmake --build $(FUZZBUILD) -j $(JOBS) --target lumi_fuzz

fuzz: fuzz-build
	bash scripts/run-fuzz-stage $(FUZZBUILD) $(JOBS) each $(FUZZ_SECONDS)

bench: build
	@bash scripts/run-bench $(BUILD)

# debian/rules builds only the programs, libraries and files of the package (not the benchmarks).
package: deps
	@bash scripts/install-deps package
	rm -f debian/debhelper-build-stamp   # so that dh builds again, not only packs the last build
	BUILD=$(BUILD) JOBS=$(JOBS) debian/rules binary

# README's "Measured here" shows the last report's table as `make bench` wrote it.
bench-readme:
	python3 scripts/bench-report readme $(BUILD)/bench/report.md README.md

clean:
	rm -rf $(BUILD) $(TESTBUILD) $(FUZZBUILD)
