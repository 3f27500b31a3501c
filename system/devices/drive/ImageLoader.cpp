/*
 * Chooses the sheet parser by file extension alone, compared in upper case so that "disc.Cue"
 * counts as a CUE sheet; the contents are not examined here, and other extensions throw
 * Unsupported.
 */
#include "system/devices/drive/ImageLoader.h"

#include "system/devices/drive/CdrdaoToc.h"
#include "system/devices/drive/CueSheet.h"
#include "system/devices/drive/ImageError.h"
#include "system/devices/drive/SheetText.h"

namespace drive {

DiscImage LoadDiscImage(const std::filesystem::path& sheet) {
    const std::string extension = ToUpper(sheet.extension().string());
    if (extension == ".CUE") return LoadCueSheet(sheet);
    if (extension == ".TOC") return LoadCdrdaoToc(sheet);
    throw ImageError(ImageErrorCategory::Unsupported, sheet.string(), 0,
                     "is neither a CUE sheet (.cue) nor a cdrdao TOC (.toc); open the image by its sheet");
}

}  // namespace drive
