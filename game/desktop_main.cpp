#include "desktop_main.h"

#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "desktop_packs.h"
#include "game.h"
#include "platform/display_check.h"
#include "platform/display_size.h"
#include "platform/platform_utils.h"
#include "platform/process_guard.h"
#include "platform/session_place.h"
#include "records/records_report.h"
#include "sdl_handles.h"
#include "settings/command_line.h"
#include "settings/settings.h"
#include "shared_session_logger.h"
#include "util/terminal_text.h"

namespace tallowen {

int run_desktop(int argc, char** argv) {
    ensure_standard_streams();
    // A bad option ends the program before anything starts; a bad settings file only warns.
    const StartPlan plan = plan_start(argc, argv, default_session_dir(), std::cerr);
    if (plan.command_line.exit_status) {
        std::fputs(plan.command_line.out.c_str(), stdout);
        std::fputs(plan.command_line.err.c_str(), stderr);
        std::fflush(stdout);
        return *plan.command_line.exit_status;
    }
    // The records report needs no window: it runs before anything of the game starts.
    if (plan.command_line.report) {
        ReportEnvironment env = ReportEnvironment::system();
        // The file the game writes, wherever the settings put it.
        if (plan.settings.log_dir) {
            env.session_file = *plan.settings.log_dir / session_file_name(GAME_SESSION_NAME);
        }
        std::string told;
        const int status = run_report(*plan.command_line.report, env, std::cout, std::cerr, &told);
        // Started from a menu, nobody reads standard error: the carer is told in a window.
        if (!told.empty() && !standard_error_is_terminal()) {
            show_message_window("Tallowen 기록 보기", wrap_columns(told, 60));
        }
        return status;
    }
    if (plan.command_line.open_settings && !plan.settings_file) {
        std::fputs("tallowen: --settings: there is no settings folder (HOME is not set); the game starts without it\n",
                   stderr);
    }
    // Before SDL starts, so that SDL keeps its own handlers out.
    install_quit_signals();
    config();
    if (auto missing = missing_display_message()) {
        std::fprintf(stderr, "%s\n", missing->c_str());
        shutdown_sdl();
        return 1;
    }
    guard_display_connection();
    print_banner();
    // The packs are read once, before the window: a bad one is told here and
    // on the settings screen, and the game starts without it.
    const std::vector<std::filesystem::path> folders = pack_folders();
    PackLoadOptions pack_options;
    FontPtr pack_font = load_ui_font(make_config(screen_size_for_display(std::nullopt)).FONT_SIZE_SMALL);
    if (pack_font) {
        pack_options.has_glyph = [font = pack_font.get()](char32_t c) { return TTF_GlyphIsProvided32(font, c) != 0; };
    }
    auto packs = std::make_shared<const DesktopPacks>(
        load_desktop_packs(folders, plan.command_line.pack, pack_options, std::cerr));
    pack_font.reset();
    tell_missing_packs(*packs, plan.settings, folders, std::cerr);
    std::unique_ptr<Game> game;
    // Also run when a library ends the process or the display goes away.
    ExitRecords records([&game] {
        if (game) game->record_at_exit();
    });
    int status = 0;
    try {
        EngineOptions options;
        options.settings = plan.settings;
        options.log_dir = plan.settings.log_dir;
        options.settings_file = plan.settings_file;
        options.file_settings = plan.file_settings;
        options.open_settings = plan.command_line.open_settings;
        options.show_records = open_records_report;
        options.packs = packs->choices;
        options.packs_folder = folders.front();
        // With no pack playing the game keeps its own level manager, exactly as it always was.
        if (auto bank = desktop_bank(*packs, plan.settings)) {
            options.make_level_manager = [bank = std::move(*bank)] { return std::make_unique<LevelManager>(bank); };
        }
        options.settings_saved = [packs](const Settings& saved, LevelContract& levels) {
            if (auto* manager = dynamic_cast<LevelManager*>(&levels)) {
                auto bank = desktop_bank(*packs, saved);
                manager->set_bank(bank ? std::move(*bank) : builtin_questions());
            }
        };
        game = std::make_unique<Game>(std::move(options));
        game->run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Tallowen stopped because of an error: %s\n", error.what());
        status = 1;
    } catch (...) {
        std::fprintf(stderr, "Tallowen stopped because of an unknown error\n");
        status = 1;
    }
    plan_exit_status(status);
    run_exit_records();
    shutdown_sdl();
    std::fflush(stdout);
    // std::exit rather than return: `game` is not destroyed, so none of its
    // windows, surfaces or fonts is freed after SDL has already shut down.
    std::exit(status);
}

}  // namespace tallowen
