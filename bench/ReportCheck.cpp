// Reads a Google Benchmark JSON report and fails when any benchmark in it
// reported an error (SkipWithError), naming each with its message, or when
// the report is missing, cut short or holds no benchmark at all.
//   tunavox_bench_check REPORT.json
#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tunavox_bench_check REPORT.json\n";
        return 2;
    }
    std::ifstream file(argv[1]);
    if (!file) {
        std::cerr << "bench: no report at " << argv[1] << "\n";
        return 1;
    }
    const nlohmann::json report = nlohmann::json::parse(file, nullptr, false);
    if (report.is_discarded() || !report.contains("benchmarks") || !report["benchmarks"].is_array()) {
        std::cerr << "bench: " << argv[1] << " is not a whole benchmark report\n";
        return 1;
    }
    const auto& benchmarks = report["benchmarks"];
    if (benchmarks.empty()) {
        std::cerr << "bench: " << argv[1] << " holds no benchmark\n";
        return 1;
    }
    int failed = 0;
    for (const auto& run : benchmarks) {
        if (!run.value("error_occurred", false)) continue;
        std::cerr << "bench: FAILED " << run.value("name", "(unnamed)") << ": "
                  << run.value("error_message", "(no message)") << "\n";
        ++failed;
    }
    if (failed > 0) {
        std::cerr << "bench: " << failed << " of " << benchmarks.size() << " benchmark runs reported an error\n";
        return 1;
    }
    std::cout << "bench: " << benchmarks.size() << " benchmark runs, none reported an error\n";
    return 0;
}
