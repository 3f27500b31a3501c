#include "tools/tunavox/KeyHint.h"

#include "tools/tunavox/DisplayWidth.h"

#include <iterator>
#include <sstream>
#include <string_view>

namespace tunavox::tool {
namespace {

constexpr char kLead[] = "keys: ";
constexpr std::string_view kKeys[] = {"space pause/resume",
                                      "left/right -/+10 s",
                                      "n/p next/previous track",
                                      "+/- volume",
                                      "[/] balance",
                                      "s stop",
                                      "q quit"};

// The pieces a line may break between: the lead with the first key, then
// one key each, all but the last with its comma.
std::vector<std::string> Items() {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        const bool first = i == 0;
        const bool last = i + 1 == std::size(kKeys);
        items.push_back((first ? kLead : "") + std::string(kKeys[i]) + (last ? "" : ","));
    }
    return items;
}

std::vector<std::string> Words(const std::string& item) {
    std::istringstream words(item);
    std::vector<std::string> split;
    for (std::string word; words >> word;) split.push_back(word);
    return split;
}

// Fills lines of at most `columns` columns with pieces joined by spaces.
class LineFiller {
public:
    explicit LineFiller(std::size_t columns) : columns_(columns) {}

    void Add(const std::string& piece) {
        const std::size_t width = DisplayWidth(piece);
        if (!line_.empty() && used_ + 1 + width > columns_) Break();
        if (!line_.empty()) {
            line_ += ' ';
            ++used_;
        }
        line_ += piece;
        used_ += width;
    }

    std::vector<std::string> Lines() {
        if (!line_.empty()) Break();
        return std::move(lines_);
    }

private:
    void Break() {
        lines_.push_back(std::move(line_));
        line_.clear();
        used_ = 0;
    }

    std::size_t columns_;
    std::vector<std::string> lines_;
    std::string line_;
    std::size_t used_ = 0;
};

}  // namespace

std::vector<std::string> KeyHintLines(std::size_t columns) {
    LineFiller filler(columns);
    for (const std::string& item : Items()) {
        if (DisplayWidth(item) <= columns) {
            filler.Add(item);
            continue;
        }
        // A word wider than a whole line is cut: nothing else fits it.
        for (const std::string& word : Words(item)) filler.Add(CutToWidth(word, columns));
    }
    return filler.Lines();
}

}  // namespace tunavox::tool
