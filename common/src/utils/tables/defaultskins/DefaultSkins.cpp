/*
 * Paints two built-in skins from flat colours and packs each with its metadata into a record.
 * defaultSkins() calls makeSkin() for each palette, which draws the 64 x 64 texture and a separate
 * front view and turns both into PNG data URLs. The preview is drawn from the palette, not from
 * the texture, so a change to the figure has to be made in both drawing functions.
 */
#include "common/src/utils/tables/defaultskins/DefaultSkins.h"

#include "common/src/utils/tables/BuildSettings.h"
#include "common/src/utils/tables/defaultskins/PngImage.h"

namespace tables {
namespace {

// Initialised by position in defaultSkins(), so reordering the fields would swap colours without
// an error.
struct Palette {
    Rgba skin, hair, shirt, trousers, shoes;
};

// The regions of the usual 64 x 64 skin layout: head, body, arms and legs,
// front faces only, which is all a preview shows.
PngImage drawTexture(const Palette& colours, bool slim) {
    // The canvas starts fully transparent, and whatever is not filled below stays so.
    PngImage texture(64, 64);
    texture.fill(8, 8, 8, 8, colours.skin);  // face
    // Later fills overwrite earlier ones: the fringe must follow the face to cover its top two
    // rows.
    texture.fill(8, 8, 8, 2, colours.hair);  // fringe
    texture.fill(0, 8, 8, 8, colours.hair);  // head sides and back
    texture.fill(16, 8, 16, 8, colours.hair);
    texture.fill(8, 0, 16, 8, colours.hair);                // top and bottom of the head
    texture.fill(20, 20, 8, 12, colours.shirt);             // body
    texture.fill(44, 20, slim ? 3 : 4, 12, colours.shirt);  // right arm
    // Rows 30 and 31, the last two of the arm's rows 20 to 31, so it must be drawn after the
    // sleeve.
    texture.fill(44, 30, slim ? 3 : 4, 2, colours.skin);    // hand
    texture.fill(36, 52, slim ? 3 : 4, 12, colours.shirt);  // left arm
    texture.fill(4, 20, 4, 9, colours.trousers);            // right leg
    texture.fill(4, 29, 4, 3, colours.shoes);
    texture.fill(20, 52, 4, 9, colours.trousers);  // left leg
    texture.fill(20, 61, 4, 3, colours.shoes);
    return texture;
}

// A front view standing in the middle of the picture: 32 units high.
PngImage drawPreview(const Palette& colours, bool slim, int width, int height) {
    PngImage preview(width, height);
    // The figure takes 32 of 36 units, leaving two above and at least two below. Division rounds
    // down: height 384 gives unit 10, and the figure spans rows 20 to 339.
    int unit = height / 36;
    // Centres a figure 16 units wide: for width 288 and unit 10, (288 - 160) / 2 = 64.
    int left = (width - 16 * unit) / 2;
    int top = 2 * unit;
    int arm = slim ? 3 : 4;
    preview.fill(left + 4 * unit, top, 8 * unit, 8 * unit, colours.skin);
    preview.fill(left + 4 * unit, top, 8 * unit, 2 * unit, colours.hair);
    preview.fill(left + 4 * unit, top + 8 * unit, 8 * unit, 12 * unit, colours.shirt);
    // Shifted by 4 - arm so that a slim arm still touches the body: it covers units 1 to 4 instead
    // of 0 to 4.
    preview.fill(left + (4 - arm) * unit, top + 8 * unit, arm * unit, 12 * unit, colours.shirt);
    preview.fill(left + 12 * unit, top + 8 * unit, arm * unit, 12 * unit, colours.shirt);
    preview.fill(left + (4 - arm) * unit, top + 18 * unit, arm * unit, 2 * unit, colours.skin);
    preview.fill(left + 12 * unit, top + 18 * unit, arm * unit, 2 * unit, colours.skin);
    preview.fill(left + 4 * unit, top + 20 * unit, 8 * unit, 9 * unit, colours.trousers);
    preview.fill(left + 4 * unit, top + 29 * unit, 8 * unit, 3 * unit, colours.shoes);
    return preview;
}

DefaultSkin makeSkin(std::string id, std::string name, std::string time, bool slim,
                     const Palette& colours, int previewWidth, int previewHeight) {
    DefaultSkin skin;
    // Must come before id is moved from, or the lookup would no longer see the id.
    skin.textureId = std::string(defaultSkinTextureId(id));
    skin.id = std::move(id);
    skin.name = std::move(name);
    // Copied here and moved on the next line; both dates are the same.
    skin.created = time;
    skin.updated = std::move(time);
    skin.slim = slim;
    skin.skinImage = drawTexture(colours, slim).dataUrl();
    skin.modelImage = drawPreview(colours, slim, previewWidth, previewHeight).dataUrl();
    skin.previewWidth = previewWidth;
    skin.previewHeight = previewHeight;
    return skin;
}

}  // namespace

const std::vector<DefaultSkin>& defaultSkins() {
    // If drawing throws, the static stays uninitialised and the next call builds the list again.
    static const std::vector<DefaultSkin> skins = {
        makeSkin("corin", "Corin", "2019-03-04T03:16:21.357Z", false,
                 Palette{{198, 148, 112, 255},
                         {74, 48, 30, 255},
                         {46, 118, 84, 255},
                         {52, 60, 110, 255},
                         {40, 40, 40, 255}},
                 288, 384),
        makeSkin("mira", "Mira", "2019-06-11T12:02:42.357Z", true,
                 Palette{{232, 190, 160, 255},
                         {170, 60, 40, 255},
                         {150, 70, 140, 255},
                         {70, 70, 76, 255},
                         {120, 80, 50, 255}},
                 360, 480),
    };
    return skins;
}

}  // namespace tables
