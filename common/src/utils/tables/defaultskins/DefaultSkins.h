#pragma once
// The two default skins the skin manager offers, with images of our own
// drawn at first use. Built once, thread-safe; immutable afterwards. The
// skin records of the data model take these values member by member.

#include <string>
#include <vector>

namespace tables {

struct DefaultSkin {
    std::string id;
    std::string name;
    std::string created;  // ISO-8601
    std::string updated;  // ISO-8601
    std::string textureId;
    std::string skinImage;   // PNG data URL of the 64 x 64 texture
    std::string modelImage;  // PNG data URL of the preview
    bool slim = false;
    int previewWidth = 0;
    int previewHeight = 0;
};

// "corin" (288 x 384 preview, not slim), then "mira" (360 x 480, slim).
const std::vector<DefaultSkin>& defaultSkins();

}  // namespace tables
