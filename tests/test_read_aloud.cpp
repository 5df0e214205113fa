// Reading aloud: what each screen and event has the voice say, the speech
// service's protocol against a stand-in service on a Unix socket, and the
// feedback that waits for a press waiting for the voice too.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/read_aloud.h"
#include "engine_fixture.h"
#include "platform/ssip_speech.h"
#include "screens/settings_screen.h"
#include "settings/command_line.h"
#include "settings/settings_file.h"

using namespace tallowen;
using namespace tallowen::testing;

namespace {

// A stand-in for speech-dispatcher: answers the commands a client sends as the
// service does and keeps what it was asked, in order. Messages end at once
// (702 END) unless `hold` is set, when they end only on release() or CANCEL.
class FakeSsipServer {
public:
    explicit FakeSsipServer(bool korean = true) : korean_(korean) {
        static std::atomic<int> serial{0};
        path_ = "/tmp/tallowen-ssip-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".sock";
        ::unlink(path_.c_str());
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener_, 4) != 0) {
            ADD_FAILURE() << "cannot listen on " << path_;
        }
        if (::pipe(wake_) != 0) ADD_FAILURE() << "no pipe";
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeSsipServer() {
        done_ = true;
        (void)::write(wake_[1], "x", 1);
        thread_.join();
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
        ::unlink(path_.c_str());
    }
    FakeSsipServer(const FakeSsipServer&) = delete;
    FakeSsipServer& operator=(const FakeSsipServer&) = delete;

    const std::string& path() const { return path_; }
    // "CANCEL" and every text spoken, in order.
    std::vector<std::string> said() const {
        std::lock_guard lock(mutex_);
        return said_;
    }
    std::vector<std::string> commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    int connections() const { return connections_; }
    void clear() {
        std::lock_guard lock(mutex_);
        said_.clear();
        commands_.clear();
    }
    std::atomic<bool> hold{false};
    // Ends every message held so far.
    void release() {
        release_ = true;
        (void)::write(wake_[1], "x", 1);
    }

private:
    struct Client {
        int fd;
        std::string in;
        bool data = false;
        std::string text;
    };

    void send_line(Client& c, const std::string& line) {
        const std::string out = line + "\r\n";
        (void)::send(c.fd, out.data(), out.size(), MSG_NOSIGNAL);
    }
    void end_message(Client& c, int id, const char* how) {
        const std::string code = std::string(how) == "END" ? "702" : "703";
        send_line(c, code + "-" + std::to_string(id));
        send_line(c, code + "-1");
        send_line(c, code + " " + how);
    }
    void take(Client& c, const std::string& line) {
        if (c.data) {
            if (line == ".") {
                c.data = false;
                const int id = ++next_id_;
                {
                    std::lock_guard lock(mutex_);
                    said_.push_back(c.text);
                }
                send_line(c, "225-" + std::to_string(id));
                send_line(c, "225 OK MESSAGE QUEUED");
                if (hold) {
                    held_.push_back(id);
                } else {
                    end_message(c, id, "END");
                }
                return;
            }
            if (!c.text.empty()) c.text += "\n";
            c.text += line.rfind("..", 0) == 0 ? line.substr(1) : line;
            return;
        }
        {
            std::lock_guard lock(mutex_);
            commands_.push_back(line);
        }
        if (line == "SPEAK") {
            c.data = true;
            c.text.clear();
            send_line(c, "230 OK RECEIVING DATA");
        } else if (line == "CANCEL self") {
            {
                std::lock_guard lock(mutex_);
                said_.emplace_back("CANCEL");
            }
            for (int id : held_) end_message(c, id, "CANCELED");
            held_.clear();
            send_line(c, "213 OK CANCELED");
        } else if (line == "LIST SYNTHESIS_VOICES") {
            send_line(c, "249-english\ten\tnone");
            if (korean_) send_line(c, "249-korean\tko\tnone");
            send_line(c, "249 OK VOICE LIST SENT");
        } else if (line == "QUIT") {
            send_line(c, "231 HAPPY HACKING");
        } else if (line.rfind("SET ", 0) == 0) {
            send_line(c, "200 OK SET");
        } else {
            send_line(c, "300 ERR UNKNOWN COMMAND");
        }
    }
    void serve() {
        std::vector<Client> clients;
        while (!done_) {
            std::vector<pollfd> fds = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            for (const Client& c : clients) fds.push_back({c.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 1000) <= 0) continue;
            if ((fds[1].revents & POLLIN) != 0) {
                char b[16];
                (void)::read(wake_[0], b, sizeof(b));
                if (release_.exchange(false)) {
                    for (Client& c : clients) {
                        for (int id : held_) end_message(c, id, "END");
                    }
                    held_.clear();
                }
            }
            if ((fds[0].revents & POLLIN) != 0) {
                clients.push_back({::accept(listener_, nullptr, nullptr), "", false, ""});
                ++connections_;
            }
            for (std::size_t i = 2; i < fds.size(); ++i) {
                if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
                Client& c = clients[i - 2];
                char buffer[4096];
                const ssize_t n = ::recv(c.fd, buffer, sizeof(buffer), 0);
                if (n <= 0) {
                    ::close(c.fd);
                    c.fd = -1;
                    continue;
                }
                c.in.append(buffer, static_cast<std::size_t>(n));
                std::size_t end = 0;
                while ((end = c.in.find("\r\n")) != std::string::npos) {
                    const std::string line = c.in.substr(0, end);
                    c.in.erase(0, end + 2);
                    take(c, line);
                }
            }
            std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
        }
        for (const Client& c : clients) ::close(c.fd);
    }

    bool korean_;
    std::string path_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::atomic<bool> release_{false};
    std::atomic<int> connections_{0};
    int next_id_ = 0;
    std::vector<int> held_;
    mutable std::mutex mutex_;
    std::vector<std::string> said_;
    std::vector<std::string> commands_;
};

// Polls the client until everything it has to send is answered.
void settle(Speech* speech) {
    auto* client = dynamic_cast<SsipSpeech*>(speech);
    ASSERT_NE(client, nullptr);
    for (int i = 0; i < 2000; ++i) {
        client->poll();
        if (client->idle()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the speech client never settled";
}

// Polls until `done` holds, the service's events included.
template <typename F>
bool wait_for(Speech* speech, F done) {
    for (int i = 0; i < 2000; ++i) {
        speech->poll();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

const Trial kFirst = text_trial("어릴 때 즐겨 먹던 간식은?", {"뻥튀기", "라면땅", "쫀드기"}, 0);
const Trial kSecond = text_trial("처음 본 텔레비전 방송은?", {"김일 레슬링", "뉴스"}, 1);

LevelScript two_questions() { return LevelScript{.trials = {kFirst, kSecond}, .study_screens = {}, .levels = 2}; }

GameOptions reading(const FakeSsipServer& server, Settings settings = {}) {
    settings.read_aloud = true;
    GameOptions o = scripted(two_questions());
    o.settings = settings;
    const std::string& path = server.path();
    o.make_speech = [path] { return std::make_unique<SsipSpeech>(path); };
    return o;
}

std::vector<std::string> read_question(const Trial& t) {
    std::vector<std::string> out = {"CANCEL"};
    for (const std::string& s : question_texts(t)) out.push_back(s);
    return out;
}

void finish_feedback(ChoiceGame& game) {
    for (int i = 0; i < 5000 && game.state() == GameState::FEEDBACK; ++i) frame(game);
}

}  // namespace

TEST(ReadAloudLines, QuestionIsItsPromptThenNumberedOptions) {
    EXPECT_EQ(question_texts(kFirst),
              (std::vector<std::string>{"어릴 때 즐겨 먹던 간식은?", "1번, 뻥튀기", "2번, 라면땅", "3번, 쫀드기"}));
}

TEST(ReadAloudLines, EachEventSaysItsTexts) {
    const SpokenMoment menu{};
    const SpokenMoment asking{
        .state = GameState::PLAYING, .question = &kFirst, .feedback = {}, .summary = {}, .guide = {}};
    const SpokenMoment studying{
        .state = GameState::PLAYING, .question = nullptr, .feedback = {}, .summary = {}, .guide = {}};
    const SpokenMoment answered{
        .state = GameState::FEEDBACK, .question = &kFirst, .feedback = "잘하셨어요!", .summary = {}, .guide = {}};
    const SpokenMoment next{
        .state = GameState::PLAYING, .question = &kSecond, .feedback = {}, .summary = {}, .guide = {}};
    const SpokenMoment level{.state = GameState::LEVEL_COMPLETE,
                             .question = nullptr,
                             .feedback = {},
                             .summary = {"단계 완료!", "이번 단계 점수 2 / 2"},
                             .guide = {}};
    const SpokenMoment guide{
        .state = GameState::LICENSE, .question = nullptr, .feedback = {}, .summary = {}, .guide = {"안내", "한 줄"}};
    const Utterance quiet{.texts = {}, .cut_off = true};
    struct Case {
        const char* name;
        SpokenMoment before;
        SpokenMoment after;
        InputKind input;
        std::optional<Utterance> said;
    };
    const std::vector<Case> cases = {
        {"a new game's first question", menu, asking, InputKind::Confirm,
         Utterance{.texts = question_texts(kFirst), .cut_off = true}},
        {"a study text: nothing yet", menu, studying, InputKind::Confirm, std::nullopt},
        {"the study text gives way to the question", studying, asking, InputKind::Confirm,
         Utterance{.texts = question_texts(kFirst), .cut_off = true}},
        {"a focus move says nothing", asking, asking, InputKind::Move, std::nullopt},
        {"a frame says nothing", asking, asking, InputKind::Tick, std::nullopt},
        {"the answer's encouragement", asking, answered, InputKind::Answer,
         Utterance{.texts = {"잘하셨어요!"}, .cut_off = true}},
        {"listen again during the question", asking, asking, InputKind::Repeat,
         Utterance{.texts = question_texts(kFirst), .cut_off = true}},
        {"listen again during the encouragement", answered, answered, InputKind::Repeat,
         Utterance{.texts = question_texts(kFirst), .cut_off = true}},
        {"listen again with no question", menu, menu, InputKind::Repeat, std::nullopt},
        {"the next question cuts the last off", answered, next, InputKind::Tick,
         Utterance{.texts = question_texts(kSecond), .cut_off = true}},
        {"the level summary", answered, level, InputKind::Tick,
         Utterance{.texts = {"단계 완료!", "이번 단계 점수 2 / 2"}, .cut_off = true}},
        {"the guide on request", menu, guide, InputKind::Guide, Utterance{.texts = {"안내", "한 줄"}, .cut_off = true}},
        {"Escape during a question", asking, asking, InputKind::Back, quiet},
        {"Escape leaving the guide", guide, menu, InputKind::Back, quiet},
        {"the window closing", asking, asking, InputKind::Close, quiet},
        {"the page's stop", asking, menu, InputKind::PageStop, quiet},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(speech_between(c.before, c.after, c.input), c.said) << c.name;
    }
}

TEST(SsipSpeech, SpeakDataEscapesLinesThatStartWithADot) {
    EXPECT_EQ(SsipSpeech::speak_data("안녕하세요"), "안녕하세요\r\n.\r\n");
    EXPECT_EQ(SsipSpeech::speak_data("하나\n.둘\r\n셋"), "하나\r\n..둘\r\n셋\r\n.\r\n");
    EXPECT_EQ(SsipSpeech::speak_data("."), "..\r\n.\r\n");
}

TEST(SsipSpeech, RateMapsOntoTheServicesScale) {
    EXPECT_EQ(SsipSpeech::ssip_rate(1.0), 0);
    EXPECT_EQ(SsipSpeech::ssip_rate(0.8), -20);
    EXPECT_EQ(SsipSpeech::ssip_rate(1.2), 20);
    EXPECT_EQ(SsipSpeech::ssip_rate(3.0), 20);
}

TEST(SsipSpeech, SetsKoreanAndTheRateBeforeSpeaking) {
    FakeSsipServer server;
    SsipSpeech speech(server.path());
    speech.set_rate(1.1);
    speech.say({"하나", "둘"}, false);
    settle(&speech);
    const std::vector<std::string> commands = server.commands();
    const auto at = [&](const std::string& c) {
        return std::find(commands.begin(), commands.end(), c) - commands.begin();
    };
    ASSERT_LT(at("SET self LANGUAGE ko"), static_cast<long>(commands.size()));
    EXPECT_LT(at("SET self LANGUAGE ko"), at("SPEAK"));
    EXPECT_LT(at("SET self RATE 10"), at("SPEAK"));
    EXPECT_EQ(server.said(), (std::vector<std::string>{"하나", "둘"}));
    EXPECT_TRUE(speech.available());
    EXPECT_TRUE(wait_for(&speech, [&] { return !speech.is_speaking(); })) << "the messages ended";
}

TEST(SsipSpeech, WithoutAKoreanVoiceItSaysWhyAndSpeaksNothing) {
    FakeSsipServer server(/*korean=*/false);
    SsipSpeech speech(server.path());
    settle(&speech);
    speech.say({"하나"}, false);
    settle(&speech);
    EXPECT_FALSE(speech.available());
    EXPECT_EQ(speech.why_not(), NO_KOREAN_VOICE);
    EXPECT_TRUE(server.said().empty());
}

TEST(SsipSpeech, WithoutTheServiceItSaysWhy) {
    SsipSpeech speech("/tmp/tallowen-no-such-service.sock");
    speech.say({"하나"}, true);
    speech.poll();
    EXPECT_FALSE(speech.available());
    EXPECT_FALSE(speech.is_speaking());
    EXPECT_NE(speech.why_not().find("speech-dispatcher"), std::string::npos);
}

TEST(SsipSpeech, AServiceThatGoesAwayLeavesItSilentNotStuck) {
    auto server = std::make_unique<FakeSsipServer>();
    SsipSpeech speech(server->path());
    settle(&speech);
    server.reset();
    speech.say({"하나"}, true);
    EXPECT_TRUE(wait_for(&speech, [&] { return !speech.available(); }));
    EXPECT_FALSE(speech.is_speaking());
}

// Each screen and event of a played game, and what the service is asked to say.
TEST(ReadAloudGame, EachScreenAndEventSaysItsTextsInOrder) {
    FakeSsipServer server;
    auto game = make_game(reading(server));
    struct Step {
        const char* name;
        std::function<void(ChoiceGame&)> act;
        std::vector<std::string> said;
        bool encouragement = false;  // said: the feedback on the screen, after a cut-off
    };
    const std::vector<Step> steps = {
        {"the first question", [](ChoiceGame& g) { frame(g, {key_event(SDLK_SPACE)}); }, read_question(kFirst)},
        {"a focus move", [](ChoiceGame& g) { frame(g, {key_event(SDLK_RIGHT)}); }, {}},
        {"listen again", [](ChoiceGame& g) { frame(g, {key_event(SDLK_r)}); }, read_question(kFirst)},
        {"the right answer", [](ChoiceGame& g) { g.apply(Input::answer(0)); }, {}, true},
        {"the next question after the feedback", finish_feedback, read_question(kSecond)},
        {"a wrong answer", [](ChoiceGame& g) { g.apply(Input::answer(0)); }, {}, true},
        {"the level summary", finish_feedback, {"CANCEL", "단계를 마쳤습니다.", "이번 단계 점수 1 / 2"}},
        {"the next level's first question", [](ChoiceGame& g) { frame(g, {key_event(SDLK_SPACE)}); },
         read_question(kFirst)},
        {"Escape", [](ChoiceGame& g) { frame(g, {key_event(SDLK_ESCAPE)}); }, {"CANCEL"}},
    };
    for (const Step& step : steps) {
        server.clear();
        step.act(*game);
        settle(game->speech());
        const std::vector<std::string> expected =
            step.encouragement ? std::vector<std::string>{"CANCEL", game->feedback_text()} : step.said;
        ASSERT_FALSE(step.encouragement && game->feedback_text().empty()) << step.name;
        EXPECT_EQ(server.said(), expected) << step.name;
    }
}

TEST(ReadAloudGame, OffSendsNothingAndOpensNoConnection) {
    FakeSsipServer server;
    GameOptions o = reading(server);
    o.settings.read_aloud = false;
    auto game = make_game(o);
    frame(*game, {key_event(SDLK_SPACE)});
    EXPECT_FALSE(game->apply(Input::of(InputKind::Repeat))) << "R does nothing with reading aloud off";
    game->apply(Input::answer(0));
    finish_feedback(*game);
    frame(*game, {key_event(SDLK_ESCAPE)});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(game->speech(), nullptr);
    EXPECT_EQ(server.connections(), 0);
    EXPECT_TRUE(server.commands().empty());
}

TEST(ReadAloudGame, SwitchedOnLaterStartsWithTheNextQuestion) {
    FakeSsipServer server;
    GameOptions o = reading(server);
    o.settings.read_aloud = false;
    auto game = make_game(o);
    frame(*game, {key_event(SDLK_SPACE)});
    Settings on = game->settings();
    on.read_aloud = true;
    game->apply_settings(on);
    game->apply(Input::answer(0));
    finish_feedback(*game);
    settle(game->speech());
    const std::vector<std::string> said = server.said();
    ASSERT_GE(said.size(), 2U);
    EXPECT_EQ(std::vector<std::string>(said.end() - 3, said.end()), question_texts(kSecond));
}

// A voice that cannot speak is told once, in one line with its reason, however
// long the game runs; a voice that speaks, or reading aloud off, tells nothing.
TEST(ReadAloudGame, AMissingVoiceIsToldOnceWithItsReason) {
    FakeSsipServer korean;
    FakeSsipServer english(/*korean=*/false);
    const std::string no_service = "/tmp/tallowen-no-such-service.sock";
    struct Case {
        const char* name;
        std::string socket;
        bool on;
        std::vector<std::string> told;
    };
    const std::vector<Case> cases = {
        {"no speech service",
         no_service,
         true,
         {"이 컴퓨터에 한국어 음성이 없습니다 (음성 서비스(speech-dispatcher)에 연결할 수 없습니다)"}},
        {"a service without Korean", english.path(), true, {"이 컴퓨터에 한국어 음성이 없습니다"}},
        {"a Korean voice", korean.path(), true, {}},
        {"reading aloud off", no_service, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> told;
        GameOptions o = scripted(two_questions());
        o.settings.read_aloud = c.on;
        o.make_speech = [path = c.socket] { return std::make_unique<SsipSpeech>(path); };
        o.voice_missing = [&told](const std::string& line) { told.push_back(line); };
        auto game = make_game(o);
        frame(*game, {key_event(SDLK_SPACE)});
        for (int i = 0; i < 200 && told.empty(); ++i) {
            frame(*game);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        game->apply(Input::answer(0));
        finish_feedback(*game);
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(game->state(), GameState::PLAYING) << "the game plays on";
    }
}

// The settings screen learns that no voice is there as soon as the carer
// switches reading aloud on, before anything is saved.
TEST(ReadAloudGame, TheSettingsScreenLearnsTheVoiceIsMissing) {
    FakeSsipServer english(/*korean=*/false);
    GameOptions o = scripted(two_questions());
    o.settings_file = fresh_dir("read_aloud_settings_screen") / "settings.toml";
    o.make_speech = [path = english.path()] { return std::make_unique<SsipSpeech>(path); };
    auto game = make_game(o);
    frame(*game, {key_event(SDLK_s)});
    for (int i = 1; i < SETTINGS_HOLD_FRAMES; ++i) frame(*game);
    frame(*game, {key_up_event(SDLK_s)});
    ASSERT_TRUE(game->settings_screen_open());
    const SettingsScreen& screen = *game->settings_screen();
    for (int i = 0; i < 20; ++i) frame(*game);
    EXPECT_EQ(game->speech(), nullptr) << "no voice is looked for while the row is off";
    const auto click = [&](Point p) { frame(*game, {mouse_event(p.x, p.y), mouse_up_event(p.x, p.y)}); };
    for (int i = 0; i < screen.page_count() && screen.page() != screen.page_of(SettingsScreen::READ_ALOUD_ROW); ++i) {
        click(screen.next_page_button().center());
    }
    const Point step_on = screen.row_layout(SettingsScreen::READ_ALOUD_ROW).next.center();
    click(step_on);
    ASSERT_TRUE(screen.settings().read_aloud);
    for (int i = 0; i < 500 && !screen.voice_note_shown(); ++i) {
        frame(*game);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(screen.voice_note_shown());
    click(step_on);
    EXPECT_FALSE(screen.voice_note_shown()) << "switched off again";
}

// The frame's pixels, row by row.
std::vector<std::uint32_t> pixels_of(SDL_Surface* surface) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) +
                                                                 static_cast<std::ptrdiff_t>(y) * surface->pitch);
        out.insert(out.end(), row, row + surface->w);
    }
    return out;
}

// "다시 듣기" in the top bar: pressed by the mouse or a finger it reads the
// question again, also while a feedback waits for a press, and never answers;
// it keeps clear of the options and the stop button.
TEST(ReadAloudGame, TheRepeatButtonReadsTheQuestionAgainAndNeverAnswers) {
    FakeSsipServer server;
    Settings settings;
    settings.stop_button = StopButton::On;
    settings.feedback = FeedbackPacing{true, 0.0};
    GameOptions o = reading(server, settings);
    o.answer_guard_frames = ANSWER_GUARD_FRAMES;
    auto game = make_game(o);
    frame(*game, {key_event(SDLK_SPACE)});
    settle(game->speech());
    ASSERT_TRUE(game->repeat_button_shown());
    const Rect button = game->repeat_button();
    EXPECT_GE(button.height, 72) << "a finger's target";
    EXPECT_TRUE(intersection(button, game->ui_renderer()->stop_button_area()).empty());
    for (const Rect& option : game->option_rects()) EXPECT_TRUE(intersection(button, option).empty());
    const Point at = button.center();
    const float fx = static_cast<float>(at.x) / static_cast<float>(game->screen()->w);
    const float fy = static_cast<float>(at.y) / static_cast<float>(game->screen()->h);
    struct Press {
        const char* name;
        std::vector<SDL_Event> events;
    };
    const std::vector<Press> presses = {
        {"the mouse", {mouse_event(at.x, at.y), mouse_up_event(at.x, at.y)}},
        {"a finger", {finger_event(fx, fy)}},
        {"a double tap",
         {mouse_event(at.x, at.y), mouse_up_event(at.x, at.y), mouse_event(at.x, at.y), mouse_up_event(at.x, at.y)}},
    };
    for (const GameState state : {GameState::PLAYING, GameState::FEEDBACK}) {
        if (state == GameState::FEEDBACK) {
            for (int i = 0; i < ANSWER_GUARD_FRAMES + 1; ++i) frame(*game);
            game->apply(Input::answer(1));
            ASSERT_EQ(game->state(), GameState::FEEDBACK);
            const Rect toast = game->ui_renderer()->feedback_area(game->feedback_text(), game->option_rects());
            EXPECT_TRUE(intersection(toast, button).empty()) << "the toast leaves the button free";
            ASSERT_TRUE(wait_for(game->speech(), [&] { return !game->speech()->is_speaking(); }));
        }
        for (const Press& p : presses) {
            SCOPED_TRACE(std::string(state_name(state)) + ", " + p.name);
            server.clear();
            frame(*game, p.events);
            settle(game->speech());
            // A second tap in the same frame cuts the first reading off before it went out: heard once.
            std::vector<std::string> expected = read_question(kFirst);
            if (p.events.size() == 4) expected.insert(expected.begin(), "CANCEL");
            EXPECT_EQ(server.said(), expected);
            EXPECT_EQ(game->state(), state) << "the button never answers nor moves on";
            EXPECT_EQ(scripted_levels(*game).answers.size(), state == GameState::FEEDBACK ? 1U : 0U);
        }
    }
}

// The button shows only with a voice that speaks: reading aloud on without
// one draws the very frame that reading aloud off draws.
TEST(ReadAloudGame, WithoutAVoiceTheRepeatButtonIsNotDrawn) {
    FakeSsipServer server;
    constexpr int kWidth = 1440;  // the test game's screen
    const auto frame_of = [&](bool on, bool voice) {
        GameOptions o = reading(server);
        o.settings.read_aloud = on;
        if (!voice) o.make_speech = [] { return std::make_unique<SilentSpeech>(); };
        auto game = make_game(o);
        frame(*game, {key_event(SDLK_SPACE)});
        if (on && voice) settle(game->speech());
        EXPECT_EQ(game->repeat_button_shown(), on && voice);
        game->draw();
        EXPECT_EQ(game->screen()->w, kWidth);
        return std::pair{pixels_of(game->screen()), game->repeat_button()};
    };
    const auto [off, button] = frame_of(false, true);
    EXPECT_EQ(frame_of(true, false).first, off) << "no voice: the frame of reading aloud off";
    const std::vector<std::uint32_t> on = frame_of(true, true).first;
    ASSERT_EQ(on.size(), off.size());
    int changed_outside_bar = 0;
    int changed_in_button = 0;
    for (std::size_t i = 0; i < on.size(); ++i) {
        if (on[i] == off[i]) continue;
        const Point p{static_cast<int>(i) % kWidth, static_cast<int>(i) / kWidth};
        if (button.contains(p)) ++changed_in_button;
        if (p.y > 130) ++changed_outside_bar;
    }
    EXPECT_GT(changed_in_button, button.width * button.height / 2) << "the button is drawn";
    EXPECT_EQ(changed_outside_bar, 0) << "the board and the options stay as they were";
}

// With the feedback waiting for a press, a press while the encouragement is read
// moves on only once it has been heard; with a timed feedback the voice changes
// nothing about the clock.
TEST(ReadAloudGame, TouchFeedbackWaitsForTheVoiceAndTimedFeedbackKeepsItsClock) {
    {
        FakeSsipServer server;
        server.hold = true;
        Settings touch;
        touch.feedback = FeedbackPacing{true, 0.0};
        auto game = make_game(reading(server, touch));
        frame(*game, {key_event(SDLK_SPACE)});
        game->apply(Input::answer(0));
        settle(game->speech());
        ASSERT_TRUE(game->speech()->is_speaking());
        frame(*game, {key_event(SDLK_SPACE)});
        for (int i = 0; i < 10; ++i) frame(*game);
        EXPECT_EQ(game->state(), GameState::FEEDBACK) << "the press waits for the voice";
        server.release();
        ASSERT_TRUE(wait_for(game->speech(), [&] { return !game->speech()->is_speaking(); }));
        frame(*game);
        EXPECT_EQ(game->state(), GameState::PLAYING) << "then the game moves on by itself";
        EXPECT_EQ(game->level_manager()->get_current_trial()->prompt, kSecond.prompt);
    }
    const auto feedback_frames = [](bool read_aloud) {
        FakeSsipServer server;
        server.hold = true;  // the voice never finishes
        GameOptions o = reading(server);
        o.settings.read_aloud = read_aloud;
        auto game = make_game(o);
        frame(*game, {key_event(SDLK_SPACE)});
        game->apply(Input::answer(0));
        int frames = 0;
        while (game->state() == GameState::FEEDBACK && frames < 5000) {
            frame(*game);
            ++frames;
        }
        return frames;
    };
    EXPECT_EQ(feedback_frames(true), feedback_frames(false));
}

TEST(ReadAloudSettings, TheSwitchAndTheRateFromTheCommandLine) {
    struct Case {
        std::vector<const char*> args;
        bool read_aloud;
        double rate;
        int status;
    };
    const std::vector<Case> cases = {
        {{}, false, 1.0, -1},
        {{"--read-aloud"}, true, 1.0, -1},
        {{"--read-aloud", "off"}, false, 1.0, -1},
        {{"--read-aloud", "--speech-rate", "0.8"}, true, 0.8, -1},
        {{"--speech-rate", "1.25"}, false, 1.0, 2},
        {{"--read-aloud", "maybe"}, false, 1.0, 2},
    };
    for (const Case& c : cases) {
        std::vector<const char*> args = c.args;
        args.insert(args.begin(), "tallowen");
        const CommandLine line = parse_command_line(static_cast<int>(args.size()), args.data(), "/data");
        const std::string shown = args.size() > 1 ? args[1] : "(none)";
        ASSERT_EQ(line.exit_status.value_or(-1), c.status) << shown << line.err;
        if (c.status != -1) continue;
        const Settings s = line.apply(Settings{});
        EXPECT_EQ(s.read_aloud, c.read_aloud) << shown;
        EXPECT_EQ(s.speech_rate, c.rate) << shown;
    }
}

TEST(ReadAloudSettings, TheFileSaysWhetherAndHowFastItReads) {
    Settings reading_on;
    reading_on.read_aloud = true;
    reading_on.speech_rate = 0.85;
    const std::string off = settings_toml(Settings{});
    EXPECT_NE(off.find("read_aloud = \"off\"\n"), std::string::npos);
    EXPECT_NE(off.find("speech_rate = 1.0\n"), std::string::npos);
    const std::string on = settings_toml(reading_on);
    EXPECT_NE(on.find("read_aloud = \"on\"\n"), std::string::npos);
    EXPECT_NE(on.find("speech_rate = 0.85\n"), std::string::npos);
}

// Against the machine's own speech-dispatcher (tests/e2e/speech_dispatcher_e2e.sh
// starts one writing its audio to a file and checks the file is not silence).
TEST(RealSpeechService, ReadsAQuestionInKoreanToTheEnd) {
    const char* socket = std::getenv("TALLOWEN_REAL_SPEECHD_SOCKET");
    if (socket == nullptr) GTEST_SKIP() << "run by speech_dispatcher_e2e.sh";
    SsipSpeech speech(socket);
    settle(&speech);
    ASSERT_TRUE(speech.available()) << speech.why_not();
    speech.say(question_texts(kFirst), true);
    settle(&speech);
    EXPECT_TRUE(speech.is_speaking());
    for (int i = 0; i < 30000 && speech.is_speaking(); ++i) {
        speech.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(speech.is_speaking()) << "every message ended";
}
