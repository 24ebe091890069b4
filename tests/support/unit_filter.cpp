/*
 * Narrows a test run to one source file by rewriting the framework's own filter. The framework
 * must have parsed its arguments first, since the filter given there is read here and
 * parameterized tests are registered by then. The linked tests are then walked, those of the file
 * that pass the given filter are joined by ':' into a new one, and the run that follows obeys it.
 */
#include "support/unit_filter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {
namespace {

std::string_view baseName(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The framework's glob: '*' any run, '?' one character.
bool globMatches(const char* pattern, const char* name) {
    for (;;) {
        switch (*pattern) {
        case '\0': return *name == '\0';
        case '?':
            if (*name == '\0') return false;
            ++pattern, ++name;
            break;
        case '*':
            // Tries the shortest run first and includes the name's end, so "A.*" also matches
            // "A.".
            for (const char* n = name;; ++n) {
                if (globMatches(pattern + 1, n)) return true;
                if (*n == '\0') return false;
            }
        default:
            if (*pattern != *name) return false;
            ++pattern, ++name;
        }
    }
}

bool anyMatches(std::string_view patterns, const std::string& name) {
    size_t start = 0;
    // The last piece ends at size(), which puts start one past it and stops the loop: "A:B" gives
    // "A", then "B".
    while (start <= patterns.size()) {
        auto end = patterns.find(':', start);
        if (end == std::string_view::npos) end = patterns.size();
        const std::string one(patterns.substr(start, end - start));
        // Empty pieces match nothing, so a missing negative part excludes no test.
        if (!one.empty() && globMatches(one.c_str(), name.c_str())) return true;
        start = end + 1;
    }
    return false;
}

// "POSITIVE[-NEGATIVE]", as the framework reads --gtest_filter.
bool filterMatches(std::string_view filter, const std::string& name) {
    const auto dash = filter.find('-');
    const std::string_view positive = dash == std::string_view::npos ? filter : filter.substr(0, dash);
    const std::string_view negative = dash == std::string_view::npos ? std::string_view() : filter.substr(dash + 1);
    // With only a negative part, as in "-A.*", every name is in until excluded.
    const bool in = positive.empty() ? true : anyMatches(positive, name);
    return in && !anyMatches(negative, name);
}

}  // namespace

void selectUnit(int& argc, char** argv) {
    static constexpr std::string_view kFlag = "--lumi_unit=";
    std::string unit;
    // out never passes i, so the kept arguments move down within argv itself, and argv[0] stays.
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg.substr(0, kFlag.size()) == kFlag)
            unit = std::string(arg.substr(kFlag.size()));
        else
            argv[out++] = argv[i];
    }
    argc = out;
    argv[argc] = nullptr;
    if (unit.empty()) return;

    const std::string filter = ::testing::GTEST_FLAG(filter);
    std::string chosen;
    // Kept apart from chosen: a file whose tests are all filtered out is no error, a file without
    // tests is.
    bool unitHasTests = false;
    auto* all = ::testing::UnitTest::GetInstance();
    for (int s = 0; s < all->total_test_suite_count(); ++s) {
        const auto* suite = all->GetTestSuite(s);
        for (int t = 0; t < suite->total_test_count(); ++t) {
            const auto* info = suite->GetTestInfo(t);
            // Only base names are compared, so files of the same name in different folders count
            // as one unit.
            if (baseName(info->file()) != unit) continue;
            unitHasTests = true;
            const std::string name = std::string(suite->name()) + "." + info->name();
            if (!filterMatches(filter, name)) continue;
            if (!chosen.empty()) chosen += ':';
            chosen += name;
        }
    }
    if (!unitHasTests) {
        std::fprintf(stderr, "no test of %s is linked into %s\n", unit.c_str(), argv[0]);
        std::exit(2);
    }
    // A filter that leaves none of the file's tests runs none (a name no test has).
    ::testing::GTEST_FLAG(filter) = chosen.empty() ? std::string("-*") : chosen;
}

bool unitRuns(const char* sourceFile) {
    const std::string_view unit = baseName(sourceFile);
    auto* all = ::testing::UnitTest::GetInstance();
    for (int s = 0; s < all->total_test_suite_count(); ++s) {
        const auto* suite = all->GetTestSuite(s);
        for (int t = 0; t < suite->total_test_count(); ++t) {
            const auto* info = suite->GetTestInfo(t);
            // The framework sets should_run when it applies the filter at the start of the run;
            // before that this is false for every file.
            if (info->should_run() && baseName(info->file()) == unit) return true;
        }
    }
    return false;
}

}  // namespace test_support
