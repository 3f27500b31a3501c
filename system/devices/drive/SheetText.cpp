#include "system/devices/drive/SheetText.h"

#include "system/devices/drive/ImageError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace drive {
namespace {

constexpr std::uintmax_t kLargestSheet = 1 << 20;  // far above any real sheet

}  // namespace

std::string ReadSheetText(const std::filesystem::path& sheet) {
    const std::string name = sheet.string();
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(sheet, error);
    if (error) {
        throw ImageError(ImageErrorCategory::CannotOpen, name, 0, "cannot open the sheet: " + error.message());
    }
    if (size > kLargestSheet) {
        throw ImageError(ImageErrorCategory::Syntax, name, 0,
                         "is " + std::to_string(size) + " bytes, too large for a sheet; did you name the data file?");
    }
    std::ifstream stream(sheet, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (!stream.good() && !stream.eof()) {
        throw ImageError(ImageErrorCategory::CannotOpen, name, 0,
                         std::string("cannot read the sheet: ") + std::strerror(errno));
    }
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    const auto binary = std::find_if(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && byte != '\n' && byte != '\r' && byte != '\t';
    });
    if (binary != text.end()) {
        throw ImageError(ImageErrorCategory::Syntax, name, 0,
                         "holds binary data, not the text of a sheet; did you name the data file?",
                         binary - text.begin());
    }
    return text;
}

std::string ToUpper(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    return upper;
}

bool IsAllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::filesystem::path ResolveDataFile(const std::filesystem::path& sheet, std::string_view name) {
    std::string portable(name);
    std::replace(portable.begin(), portable.end(), '\\', '/');
    const std::filesystem::path file(portable);
    return file.is_absolute() ? file : sheet.parent_path() / file;
}

}  // namespace drive
