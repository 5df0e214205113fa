#include "platform/input.h"

#include "content/constants.h"
#include "platform/platform_utils.h"

namespace tallowen {

namespace {

std::optional<Input> input_from_key(const SDL_KeyboardEvent& key, bool web) {
    // A held key repeats in SDL; a press counts once.
    if (key.repeat != 0) {
        return std::nullopt;
    }
    const SDL_Keycode sym = key.keysym.sym;
    const bool alt_return = sym == SDLK_RETURN && (key.keysym.mod & KMOD_ALT) != 0;
    if (!web && (sym == SDLK_F11 || alt_return)) {
        return Input::of(InputKind::Fullscreen);
    }
    switch (sym) {
        case SDLK_SPACE:
        case SDLK_RETURN: return Input::of(InputKind::Confirm);
        case SDLK_LEFT: return Input::move(FocusKey::Left);
        case SDLK_RIGHT: return Input::move(FocusKey::Right);
        case SDLK_UP: return Input::move(FocusKey::Up);
        case SDLK_DOWN: return Input::move(FocusKey::Down);
        case SDLK_PAGEDOWN: return Input::scroll_page(1);
        case SDLK_PAGEUP: return Input::scroll_page(-1);
        case SDLK_i: return Input::of(InputKind::Guide);
        case SDLK_ESCAPE: return Input::of(InputKind::Back);
        case SDLK_r: return Input::of(InputKind::Repeat);
        case SDLK_s:
            if (web) return std::nullopt;  // the page has its own settings dialog
            return Input::of(InputKind::Settings);
        default: return std::nullopt;
    }
}

// The pointer a mouse or finger event comes from.
PointerId pointer_of(const SDL_Event& event) {
    if (event.type == SDL_FINGERDOWN || event.type == SDL_FINGERMOTION || event.type == SDL_FINGERUP) {
        return PointerId::of_finger(event.tfinger.touchId, event.tfinger.fingerId);
    }
    return PointerId{};
}

std::optional<Input> pointer_input(const SDL_Event& event, SDL_Surface* screen, bool web, InputKind kind) {
    if (auto pos = get_touch_pos(event, screen, web)) {
        return Input{kind, *pos, FocusKey::Down, 0, 0, pointer_of(event)};
    }
    return std::nullopt;
}

// "answer-N": option N of the question, counted from 1 as the player sees it. N is one
// plain digit between 1 and the most options a question has; anything else names none.
std::optional<Input> page_answer(std::string_view action) {
    constexpr std::string_view kPrefix = "answer-";
    if (!action.starts_with(kPrefix)) return std::nullopt;
    const std::string_view number = action.substr(kPrefix.size());
    if (number.size() != 1 || number[0] < '1' || number[0] > '0' + OPTION_COUNT) return std::nullopt;
    return Input::answer(number[0] - '1');
}

}  // namespace

std::optional<Input> input_from_event(const SDL_Event& event, SDL_Surface* screen, bool web) {
    switch (event.type) {
        case SDL_QUIT: return Input::of(InputKind::Close);
        case SDL_KEYDOWN: return input_from_key(event.key, web);
        case SDL_KEYUP:
            // Only the settings key is held: a short press of it does nothing.
            if (web || event.key.keysym.sym != SDLK_s) return std::nullopt;
            return Input::of(InputKind::SettingsUp);
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button != SDL_BUTTON_LEFT || event.button.which == SDL_TOUCH_MOUSEID) {
                return std::nullopt;
            }
            return pointer_input(event, screen, web, InputKind::Press);
        case SDL_FINGERDOWN: return pointer_input(event, screen, web, InputKind::Press);
        case SDL_MOUSEMOTION:
            if (web || (event.motion.state & SDL_BUTTON_LMASK) == 0 || event.motion.which == SDL_TOUCH_MOUSEID) {
                return std::nullopt;
            }
            return pointer_input(event, screen, web, InputKind::Motion);
        case SDL_FINGERMOTION:
            if (web) {
                return std::nullopt;
            }
            return pointer_input(event, screen, web, InputKind::Motion);
        case SDL_MOUSEBUTTONUP:
            if (web || event.button.button != SDL_BUTTON_LEFT || event.button.which == SDL_TOUCH_MOUSEID) {
                return std::nullopt;
            }
            return pointer_input(event, screen, web, InputKind::Release);
        case SDL_FINGERUP:
            if (web) {
                return std::nullopt;
            }
            return pointer_input(event, screen, web, InputKind::Release);
        case SDL_MOUSEWHEEL: {
            // A wheel turned away from the reader scrolls up, whichever way the system flips it.
            long long amount = event.wheel.y;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                amount = -amount;
            }
            return Input::scroll(-amount);
        }
        default: return std::nullopt;
    }
}

std::optional<Input> input_from_page_action(std::string_view action) {
    if (action == "start") return Input::of(InputKind::PageStart);
    if (action == "next") return Input::of(InputKind::PageNext);
    if (action == "menu") return Input::of(InputKind::PageMenu);
    if (action == "stop") return Input::of(InputKind::PageStop);
    if (action == "exit-stay") return Input::of(InputKind::ExitStay);
    if (action == "exit-leave") return Input::of(InputKind::ExitLeave);
    if (action == "repeat") return Input::of(InputKind::Repeat);
    return page_answer(action);
}

}  // namespace tallowen
