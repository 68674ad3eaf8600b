// The pixel size of a picture file (JPEG, PNG, BMP or GIF), read from its header, so that a
// layout can report a picture before it is drawn.
#pragma once

#include <string>

// True with the width and height; false with a message when the file cannot be read or is no
// picture of a known kind.
[[nodiscard]] bool readimagesize(const std::string& file, int& width, int& height,
                                 std::string& error);
