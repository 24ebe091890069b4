// The main window's player mode over the media player library from the program folder: the
// binding without its library, the open dialog, a clip written by the test played, paused,
// resumed and captured, the play button's look by state, the play time text, the position track
// while it is dragged, the volume on every resize, the full-screen view and the player's hot keys.
#include "main_window_fixture.h"

#include <filesystem>

#include <QWidget>

#include "app/u_CustomFFMpegPlayer.h"
#include "foundation/u_Resource.h"
#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/gfx/codec.h"
#include "platform/scene/choice_controls.h"
#include "platform/scene/host.h"
#include "support/media/sample_clip.h"

using plat::scene::testing::Driver;

namespace {

constexpr int kEnter = 0x0D, kSpace = 0x20;
// The colour of every frame of the test clip.
constexpr uint8_t kClipR = 200, kClipG = 60, kClipB = 40;

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    return names;
}

struct PlayerMode : MainWindowFixture {
    std::string clip, captures, records;

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        clip = home.file("clip.mp4");
        ASSERT_TRUE(test_media::writeSampleClip(clip, 160, 120, 150, 25, [](int, uint8_t* bgra, int stride) {
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 160; ++x) {
                    uint8_t* p = bgra + y * stride + x * 4;
                    p[0] = kClipB, p[1] = kClipG, p[2] = kClipR, p[3] = 255;
                }
        }));
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        SetPlayerLibraryFile("");
    }
    TMainForm& ready(const TEditionInfo& e = EditionInfo(TEdition::AF13M))
    {
        create(e);
        showAndWaitReady();
        captures = home.path() + "/captures";
        records = home.path() + "/records";
        Config->Common.WorkPath.PathCapture = captures;
        Config->Common.WorkPath.PathRecord = records;
        Config->Common.WorkPath.chkOverwrite = false;
        return *form;
    }
    size_t opens() const
    {
        size_t n = 0;
        for (const auto& e : dialogs.log())
            n += e.kind == "open";
        return n;
    }
    // The mode button, then the open dialog that entering posts.
    void enterPlayerMode()
    {
        const size_t before = opens();
        Driver d = driver();
        ASSERT_TRUE(d.click("btnMenuPlayer")) << d.lastError();
        ASSERT_TRUE(pumpUntil([&] { return opens() == before + 1 && !form->FBusy; }));
    }
    void clickTag(int tag)
    {
        form->PlayerMenuClick(*form->Control(tagName(tag)));
        pumpUntil([] { return false; }, 20);
    }
    static const char* tagName(int tag)
    {
        static const char* names[] = {"btnMenuPlayer_Open", "btnMenuPlayer_Capture", "btnMenuPlayer_FullScreen",
                                      "btnMenuPlayer_Exit", "btnMenuPlayer_PlayPause", "btnMenuPlayer_Stop",
                                      "btnMenuPlayer_Rewind", "btnMenuPlayer_Forward"};
        return names[tag - 201];
    }
    void tap(int vk)
    {
        Driver d = driver();
        d.keyPress(vk);
        d.keyRelease(vk);
        ASSERT_TRUE(pumpUntil([&] { return !form->FBusy; }));
        pumpUntil([] { return false; }, 30);
    }
    TCustomFFMpegPlayer& player() { return *form->FKESTAPlayer; }
    plat::scene::TrackBar& track(const char* name) { return *dynamic_cast<plat::scene::TrackBar*>(form->Control(name)); }
    std::string playTimeText() { return dynamic_cast<plat::scene::Text*>(form->Control("txtPlayer_PlayTime"))->text(); }
    bool playButtonShows(const char* picture)
    {
        plat::gfx::Bitmap expected;
        CustomResource->LoadFromResource(&expected, std::string(picture) + "_N");
        return samePixels(form->Button("btnMenuPlayer_PlayPause")->bitmap(), expected);
    }
    // Opens the clip through the dialog of player mode and waits until it plays.
    void playClip()
    {
        dialogs.pushText(clip);
        enterPlayerMode();
        ASSERT_TRUE(pumpUntil([&] { return player().Playing(); })) << "the clip plays";
    }
};

} // namespace

TEST(PlayTime, FormatsHoursMinutesAndSecondsOfMilliseconds)
{
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00:00:00"}, {999, "00:00:00"}, {59999, "00:00:59"}, {3725000, "01:02:05"}, {360000000, "100:00:00"}};
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(FormatPlayTime(ms), text) << ms;
}

TEST(PlayerBinding, WithoutItsLibraryEveryCallDoesNothing)
{
    SetPlayerLibraryFile(plat::core::programFile("no-such-player.so"));
    {
        TCustomFFMpegPlayer p;
        int events = 0;
        p.OnPlayState = [&](int) { ++events; };
        p.InitPlayer(nullptr, "libav");
        p.SetFilename("/nowhere/clip.mp4");
        p.Play();
        p.Pause();
        p.Resume();
        p.rewind();
        p.forward();
        p.seek(1, 2);
        p.setBounds(0, 0, 10, 10);
        p.SetVolume(50);
        p.SetVisible(true);
        p.UpdateScreen();
        EXPECT_FALSE(p.Loaded());
        EXPECT_EQ(p.PlayerHandle(), nullptr);
        EXPECT_EQ(p.Version(), "");
        EXPECT_EQ(p.Filename(), "");
        EXPECT_FALSE(p.Playing());
        EXPECT_FALSE(p.Visible());
        EXPECT_EQ(p.Volume(), 0);
        EXPECT_EQ(p.PlayTime(), 0);
        EXPECT_EQ(p.MaxTime(), 0);
        EXPECT_TRUE(p.Capture().empty());
        EXPECT_EQ(events, 0);
    }
    SetPlayerLibraryFile("");
    TCustomFFMpegPlayer real;
    EXPECT_TRUE(real.Loaded());
    EXPECT_EQ(real.Version(), "v1.2");
}

// With the library missing the mode still works as far as the window's own code goes.
TEST_F(PlayerMode, MissingLibraryShowsAnEmptyAreaTheDialogStillOpensAndNothingPlays)
{
    SetPlayerLibraryFile(home.file("missing-player.so"));
    TMainForm& f = ready();
    ASSERT_FALSE(player().Loaded());
    dialogs.pushText(clip);
    enterPlayerMode();
    const auto& open = dialogs.log().back();
    EXPECT_EQ(open.file.filter, "All|*.mpg;*.mpeg;*.vro;*.avi;*.wav;*.asf;*.wmv;*.vob;*.mp4;*.mkv");
    EXPECT_EQ(open.file.initialDir, records);
    EXPECT_EQ(open.file.owner, &f);
    EXPECT_TRUE(f.Control("LayoutPlayer")->isShown());
    EXPECT_FALSE(player().Playing());
    EXPECT_EQ(playTimeText(), "00:00:00 / 00:00:00");

    // Tag 205 without a file asks for one again; capture saves nothing.
    clickTag(205);
    EXPECT_EQ(opens(), 2u);
    clickTag(202);
    EXPECT_TRUE(filesIn(captures).empty());
    EXPECT_TRUE(messageTexts().empty());
    clickTag(204);
    EXPECT_EQ(f.FCustomMenuKind, cmkPreview);
}

// The clip opened through the dialog plays; the play button follows the states; 205 pauses and
// resumes; the paused frame is captured to a "movie_" picture with the saved message; leaving
// the mode stops the player and hides its window.
TEST_F(PlayerMode, AClipFromTheDialogPlaysPausesResumesAndItsFrameIsCaptured)
{
    TMainForm& f = ready();
    ASSERT_TRUE(player().Loaded());
    EXPECT_FALSE(player().Visible()) << "hidden outside player mode";
    playClip();
    EXPECT_EQ(player().Filename(), clip);
    EXPECT_TRUE(player().Visible());
    ASSERT_TRUE(pumpUntil([&] { return playButtonShows("RES_MENU_PLAYER_PAUSE"); }));
    EXPECT_EQ(f.Button("btnMenuPlayer_PlayPause")->hint(), Language->PlayerSubMenu.Pause);
    const std::string total = FormatPlayTime(player().MaxTime());
    EXPECT_GE(player().MaxTime(), 5900);
    ASSERT_TRUE(pumpUntil([&] { return playTimeText() == "00:00:01 / " + total; })) << playTimeText();
    // The video window lies over the screen area of the player.
    const auto area = f.clientRectOf(*f.Control("LayoutPlayer_Screen"));
    ASSERT_NE(player().PlayerHandle(), nullptr);
    const QWidget* video = player().PlayerHandle()->parentWidget();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->parentWidget(), f.widget());
    EXPECT_EQ(video->geometry(), QRect(area.left, area.top, area.width(), area.height()));
    EXPECT_GT(area.width(), 0);

    // The controls that entering the mode disabled are enabled once the file plays.
    for (const char* n : {"btnMenuPlayer_PlayPause", "btnMenuPlayer_Stop", "btnMenuPlayer_Forward",
                          "btnMenuPlayer_Rewind", "tbPlayer_Volume", "tbPlayer_Frameposition", "txtPlayer_PlayTime",
                          "imgPlayerSpeaker"})
        EXPECT_TRUE(f.Control(n)->hitTest() && f.Control(n)->opacity() == 1.0f) << n;
    Driver d = driver();
    ASSERT_TRUE(d.click("btnMenuPlayer_PlayPause")) << d.lastError();
    ASSERT_TRUE(pumpUntil([&] { return !player().Playing() && playButtonShows("RES_MENU_PLAYER_PLAY"); }));
    EXPECT_EQ(f.Button("btnMenuPlayer_PlayPause")->hint(), Language->PlayerSubMenu.Play);

    clickTag(202);
    const auto names = filesIn(captures);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("movie_", 0), 0u) << names[0];
    EXPECT_EQ(names[0].substr(names[0].size() - 4), ".JPG");
    ASSERT_EQ(messageTexts().size(), 1u);
    EXPECT_EQ(messageTexts()[0], Language->Msg.Saved + captures + "/" + names[0]);
    plat::gfx::Bitmap pic;
    ASSERT_TRUE(plat::gfx::readPicture(captures + "/" + names[0], pic));
    EXPECT_EQ(pic.width(), 160);
    EXPECT_EQ(pic.height(), 120);
    const auto c = pic.pixel(80, 60);
    EXPECT_NEAR(plat::gfx::redOf(c), kClipR, 12);
    EXPECT_NEAR(plat::gfx::greenOf(c), kClipG, 12);
    EXPECT_NEAR(plat::gfx::blueOf(c), kClipB, 12);

    // A folder that cannot be made: no picture, and not "Saved" but that it was not written.
    plat::core::writeFile(home.file("not-a-folder"), "x");
    Config->Common.WorkPath.PathCapture = home.file("not-a-folder") + "/captures";
    clickTag(202);
    ASSERT_EQ(messageTexts().size(), 2u);
    const std::string unwritten = messageTexts()[1];
    EXPECT_EQ(unwritten.rfind(StillNotWrittenText + Config->Common.WorkPath.PathCapture + "/movie_", 0), 0u)
        << unwritten;
    EXPECT_EQ(filesIn(captures).size(), 1u);

    clickTag(205);
    ASSERT_TRUE(pumpUntil([&] { return player().Playing() && playButtonShows("RES_MENU_PLAYER_PAUSE"); }));

    ASSERT_TRUE(d.click("btnMenuPlayer_Exit")) << d.lastError();
    ASSERT_TRUE(pumpUntil([&] { return !f.FBusy; }));
    EXPECT_EQ(f.FCustomMenuKind, cmkPreview);
    EXPECT_FALSE(player().Playing());
    EXPECT_FALSE(player().Visible());
}

// Play, stop, rewind and forward act on a file: with none they stay disabled, whatever the dialog
// and the toolbar did; with one (playing, paused or stopped) they are usable.
TEST_F(PlayerMode, ControlsActOnlyWithAFile)
{
    TMainForm& f = ready();
    const char* fileControls[] = {"btnMenuPlayer_PlayPause", "btnMenuPlayer_Stop", "btnMenuPlayer_Rewind",
                                  "btnMenuPlayer_Forward", "tbPlayer_Frameposition"};
    auto usable = [&](const char* n) { return f.Control(n)->hitTest() && f.Control(n)->opacity() == 1.0f; };
    dialogs.pushCancel();
    enterPlayerMode();
    for (int tag : {201, 205, 206, 207, 208}) {
        if (tag == 201 || tag == 205)
            dialogs.pushCancel();   // both ask for a file
        clickTag(tag);
        for (const char* n : fileControls)
            EXPECT_FALSE(usable(n)) << n << " after tag " << tag;
    }
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_FALSE(player().Playing());
    EXPECT_EQ(playTimeText(), "00:00:00 / 00:00:00");

    dialogs.pushText(clip);
    clickTag(201);
    ASSERT_TRUE(pumpUntil([&] { return player().Playing() && usable("btnMenuPlayer_Stop"); }));
    for (int tag : {205, 206, 201}) {   // paused, stopped, and a cancelled dialog then
        if (tag == 201)
            dialogs.pushCancel();
        clickTag(tag);
        for (const char* n : fileControls)
            EXPECT_TRUE(usable(n)) << n << " after tag " << tag;
    }
}

// A chosen file that cannot be played is told with its file; the file before, if any, plays on.
TEST_F(PlayerMode, AFileThatCannotBePlayedIsTold)
{
    TMainForm& f = ready();
    const std::string damaged = home.file("broken clip.mp4"), notVideo = home.file("notes.avi");
    ASSERT_TRUE(plat::core::writeFile(damaged, std::string(4096, '\x5a')));
    ASSERT_TRUE(plat::core::writeFile(notVideo, "these are notes, not a video\n"));
    dialogs.pushText(damaged);
    enterPlayerMode();
    ASSERT_TRUE(pumpUntil([&] { return messageTexts().size() == 1; }));
    EXPECT_EQ(messageTexts()[0], PlayerFileNotOpenedText + damaged);
    EXPECT_FALSE(player().Playing());
    EXPECT_EQ(player().Filename(), "");
    EXPECT_FALSE(f.Control("btnMenuPlayer_Stop")->hitTest());

    dialogs.pushText(clip);
    clickTag(201);
    ASSERT_TRUE(pumpUntil([&] { return player().Playing(); }));
    dialogs.pushText(notVideo);
    clickTag(201);
    ASSERT_TRUE(pumpUntil([&] { return messageTexts().size() == 2; }));
    EXPECT_EQ(messageTexts()[1], PlayerFileNotOpenedText + notVideo);
    EXPECT_EQ(player().Filename(), clip);
    EXPECT_TRUE(player().Playing());
    EXPECT_TRUE(f.Control("btnMenuPlayer_Stop")->hitTest());
}

// A stopped file shows no picture and plays again from its start: the time and the track say 0,
// also after leaving the mode (which stops it) and coming back with a cancelled dialog.
TEST_F(PlayerMode, AStoppedFileShowsItsStart)
{
    ready();
    playClip();
    auto& pos = track("tbPlayer_Frameposition");
    const std::string total = FormatPlayTime(player().MaxTime());
    clickTag(205);   // paused
    ASSERT_TRUE(pumpUntil([&] { return !player().Playing(); }));
    player().seek(50, 100);
    ASSERT_TRUE(pumpUntil([&] { return playTimeText() == "00:00:03 / " + total && pos.value() > 0; }))
        << playTimeText();
    clickTag(206);
    ASSERT_TRUE(pumpUntil([&] { return playTimeText() == "00:00:00 / " + total; })) << playTimeText();
    EXPECT_EQ(pos.value(), 0);

    clickTag(205);   // plays again from the start
    ASSERT_TRUE(pumpUntil([&] { return player().Playing() && pos.value() > 0; }));
    clickTag(204);   // leaving the mode stops the file
    ASSERT_TRUE(pumpUntil([&] { return !player().Playing(); }));
    dialogs.pushCancel();
    enterPlayerMode();
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(playTimeText(), "00:00:00 / " + total);
    EXPECT_EQ(pos.value(), 0);
}

TEST_F(PlayerMode, PlayButtonShowsPauseForPlayingAndResumedOnly)
{
    TMainForm& f = ready();
    for (int state = 0; state <= 5; ++state) {
        f.PlayerStateChanged(state);
        const bool pausePicture = state == 0 || state == 2;
        EXPECT_TRUE(playButtonShows(pausePicture ? "RES_MENU_PLAYER_PAUSE" : "RES_MENU_PLAYER_PLAY")) << state;
        EXPECT_EQ(f.Button("btnMenuPlayer_PlayPause")->hint(),
                  pausePicture ? Language->PlayerSubMenu.Pause : Language->PlayerSubMenu.Play)
            << state;
    }
}

// Position events move the track only while its thumb is free and the duration is known; the
// time text follows the player's play time in every case.
TEST_F(PlayerMode, PositionEventsAndDraggingTheTrack)
{
    TMainForm& f = ready();
    playClip();
    auto& pos = track("tbPlayer_Frameposition");
    ASSERT_TRUE(pumpUntil([&] { return pos.value() > 0; })) << "the track follows the clip";
    EXPECT_EQ(pos.max(), pos.width()) << "an opened file sets the track's range to its width";
    clickTag(205);
    ASSERT_TRUE(pumpUntil([&] { return !player().Playing(); }));

    const float held = pos.value();
    f.PlayerPositionChanged(3000000, 0);   // no duration: the track stays, the text follows
    EXPECT_EQ(pos.value(), held);
    EXPECT_EQ(playTimeText(), FormatPlayTime(player().PlayTime()) + " / " + FormatPlayTime(player().MaxTime()));

    // Held thumb: position events leave it alone; released: the player seeks there.
    f.PlayerPositionThumbDown();
    EXPECT_EQ(pos.tag(), 1);
    EXPECT_FALSE(player().OnPosition);
    pos.setValue(pos.max() / 2);
    f.PlayerPositionChanged(100000, 6000000);
    EXPECT_EQ(pos.value(), pos.max() / 2);
    f.PlayerPositionThumbUp();
    EXPECT_EQ(pos.tag(), 0);
    EXPECT_TRUE(player().OnPosition);
    ASSERT_TRUE(pumpUntil([&] { return std::abs(player().PlayTime() - 3000) < 400; })) << player().PlayTime();
    f.PlayerPositionChanged(1500000, 6000000);
    EXPECT_FLOAT_EQ(pos.value(), pos.max() / 4);

    // The same with the pointer: pressed at three quarters of the track, released there.
    Driver d = driver();
    const plat::scene::Point at{pos.width() * 0.75f, pos.height() / 2};
    ASSERT_TRUE(d.pressAt(&pos, at)) << d.lastError();
    EXPECT_EQ(pos.tag(), 1);
    EXPECT_FALSE(player().OnPosition);
    ASSERT_TRUE(d.releaseAt(&pos, at)) << d.lastError();
    EXPECT_EQ(pos.tag(), 0);
    EXPECT_TRUE(player().OnPosition);
    const int64_t target = int64_t(player().MaxTime() * double(pos.value() / pos.max()));
    ASSERT_TRUE(pumpUntil([&] { return std::abs(player().PlayTime() - target) < 400; })) << player().PlayTime();
}

// LayoutPlayer (on entering player mode and on every resize, in any mode) sets 80 % of 128.
TEST_F(PlayerMode, EveryResizeResetsTheVolumeTo102)
{
    TMainForm& f = ready();
    auto& vol = track("tbPlayer_Volume");
    EXPECT_EQ(vol.max(), 128);
    playClip();
    EXPECT_EQ(player().Volume(), 102);
    EXPECT_EQ(vol.value(), 102);
    for (TCustomMenuKind mode : {cmkPlayer, cmkPreview}) {
        f.SetMenuKind(mode);
        pumpUntil([] { return false; }, 20);
        vol.setValue(20);
        EXPECT_EQ(player().Volume(), 20) << "the track sets the volume";
        const auto b = f.bounds();
        f.setBounds(b.left, b.top, b.width() - 40, b.height() - 30);
        ASSERT_TRUE(pumpUntil([&] { return player().Volume() == 102; })) << mode;
        EXPECT_EQ(vol.value(), 102);
    }
}

// Enter toggles the full-screen view: the window fills the monitor with the video, a 42 x 42 close
// button at the top right and a right-button menu; the close button brings the window back.
TEST_F(PlayerMode, EnterTogglesTheFullScreenViewAndItsCloseButtonLeavesIt)
{
    TMainForm& f = ready();
    playClip();
    f.SetCustomWindowState(cwsNormal);
    pumpUntil([] { return false; }, 50);
    const auto before = f.bounds();

    tap(kEnter);
    ASSERT_TRUE(f.IsPlayerFullScreen());
    EXPECT_FALSE(f.sceneHost().isVisible());
    EXPECT_TRUE(f.stayOnTop());
    ASSERT_NE(f.FPlayerFullScreenClosePanel, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return f.FPlayerFullScreenClosePanel->bounds().left == f.width() - 42; }));
    EXPECT_EQ(f.FPlayerFullScreenClosePanel->bounds().width(), 42);
    EXPECT_EQ(f.FPlayerFullScreenClosePanel->bounds().top, 0);

    // The menu: play/pause, stop and exit, as the captions say.
    ASSERT_NE(f.PlayerPopupMenu(), nullptr);
    const auto& items = f.PlayerPopupMenu()->content().children();
    ASSERT_EQ(items.size(), 3u);
    const std::pair<std::string, int> expected[] = {{Language->PlayerSubMenu.popPlayNPause, 205},
                                                    {Language->PlayerSubMenu.popStop, 206},
                                                    {Language->PlayerSubMenu.popExit, 204}};
    for (size_t i = 0; i < 3; ++i) {
        auto* item = dynamic_cast<plat::scene::TextButton*>(items[i]);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->text(), expected[i].first);
        EXPECT_EQ(item->tag(), expected[i].second);
    }
    // The right button anywhere in the window opens the menu.
    EXPECT_FALSE(f.PlayerPopupMenu()->isOpen());
    f.onMouseDown(f, plat::scene::MouseButton::Right, {}, 300, 200);
    EXPECT_TRUE(f.PlayerPopupMenu()->isOpen());
    // at the pointer: the close panel's scene starts at the panel's corner
    const auto panel = f.FPlayerFullScreenClosePanel->bounds();
    const auto at = f.PlayerPopupMenu()->placementPoint();
    EXPECT_FLOAT_EQ(at.x + panel.left, 300);
    EXPECT_FLOAT_EQ(at.y + panel.top, 200);
    f.PlayerPopupMenu()->close();
    // The video covers the whole window.
    const QWidget* video = player().PlayerHandle()->parentWidget();
    ASSERT_TRUE(pumpUntil([&] { return video->geometry() == QRect(0, 0, f.width(), f.height()); }));
    // Its items act when clicked, and the menu closes: play/pause twice, then stop.
    for (int i : {0, 0, 1}) {
        const bool wasPlaying = player().Playing();
        f.onMouseDown(f, plat::scene::MouseButton::Right, {}, 300, 200);
        ASSERT_TRUE(f.PlayerPopupMenu()->isOpen());
        Driver menu(*plat::scene::Host::of(f.PlayerPopupMenu()->popupScene()));
        ASSERT_TRUE(menu.click(items[i])) << menu.lastError();
        EXPECT_FALSE(f.PlayerPopupMenu()->isOpen()) << i;
        ASSERT_TRUE(pumpUntil([&] { return player().Playing() != wasPlaying; })) << i;
    }
    clickTag(205);   // play again
    ASSERT_TRUE(pumpUntil([&] { return player().Playing(); }));

    plat::scene::Host* closeHost = plat::scene::Host::of(f.FPlayerFullScreenClosePanel->scene());
    ASSERT_NE(closeHost, nullptr);
    Driver close(*closeHost);
    ASSERT_TRUE(close.click("btnPlayerFullScreenClose")) << close.lastError();
    ASSERT_TRUE(pumpUntil([&] { return !f.IsPlayerFullScreen(); }));
    EXPECT_EQ(f.FPlayerFullScreenClosePanel, nullptr);
    EXPECT_TRUE(f.sceneHost().isVisible());
    EXPECT_FALSE(f.stayOnTop());
    ASSERT_TRUE(pumpUntil([&] { return f.bounds() == before; }));

    tap(kEnter);
    EXPECT_TRUE(f.IsPlayerFullScreen());
    tap(kEnter);
    EXPECT_FALSE(f.IsPlayerFullScreen());
    tap(kEnter);
    EXPECT_TRUE(f.IsPlayerFullScreen());   // the window then goes while in the full-screen view
}

// Space pauses and resumes the player, except in the QX7 edition where it does nothing here.
TEST_F(PlayerMode, SpacePausesAndResumesExceptInTheQX7Edition)
{
    ready();
    playClip();
    tap(kSpace);
    ASSERT_TRUE(pumpUntil([&] { return !player().Playing(); }));
    tap(kSpace);
    ASSERT_TRUE(pumpUntil([&] { return player().Playing(); }));
}

TEST_F(PlayerMode, SpaceDoesNothingInPlayerModeOfTheQX7Edition)
{
    ready(EditionInfo(TEdition::QX7));
    playClip();
    tap(kSpace);
    pumpUntil([] { return false; }, 200);
    EXPECT_TRUE(player().Playing());
}
