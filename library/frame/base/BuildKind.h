// The three builds of the library from one source.
#pragma once

enum class BuildKind {
    Os4,         // AmigaOS 4 build, revision 52.7
    MorphOs527,  // MorphOS build, revision 52.7
    MorphOs526,  // MorphOS revision 52.6, an earlier state of the MorphOS build
};
