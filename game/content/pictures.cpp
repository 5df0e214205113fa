#include "content/pictures.h"

#include <functional>
#include <map>

namespace tallowen {

namespace {

std::map<std::string, HeldPicture, std::less<>>& held() {
    static std::map<std::string, HeldPicture, std::less<>> pictures;  // one table for the whole program
    return pictures;
}

}  // namespace

void hold_picture(const std::string& name, HeldPicture picture) { held()[name] = std::move(picture); }

const HeldPicture* held_picture(std::string_view name) {
    const auto& pictures = held();
    auto it = pictures.find(name);
    return it == pictures.end() ? nullptr : &it->second;
}

}  // namespace tallowen
