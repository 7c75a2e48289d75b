/*
 * Prints a text on a picture surface, clearing it first only when asked with 1.
 */
#include "exchange/returns/UtilityVariePicture.h"

#include "platform/forms/PictureBox.h"

namespace UtilityVarie {

bool PrintOnPicture(forms::PictureBox& picture, const std::string& text, std::uint8_t clear) {
    if (clear == 1) picture.cls();
    return picture.print(text);
}

}  // namespace UtilityVarie
