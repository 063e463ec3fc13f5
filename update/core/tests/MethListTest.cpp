/*
 * Tests TMethodList against test plug-ins copied from the build into a scratch folder, one shared
 * source built into several variants. Each plug-in reports its calls through the exported
 * ZtmTestEvent into Events, so the tests can compare the exact order of calls, releases and
 * unloads. Warnings go to a scripted message presenter and load captions to a recording splash
 * form, so neither needs a screen.
 */
#include "morvane/MethList.h"

#include "appc/CarriedStartUp.h"
#include "morvane/StatusL.h"
#include "plat/ui/Headless.h"
#include "qarn/L_IdList.h"
#include "qarn/L_Identity.h"
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace morvane;

namespace {

// Shared by every plug-in loaded into the test process and cleared in SetUp.
std::vector<std::string> Events;

} // namespace

// The test plug-ins report every call here.
extern "C" __attribute__((visibility("default"))) void ZtmTestEvent(const char* what) {
    // C linkage and default visibility let the plug-ins find this by name through dlsym.
    Events.emplace_back(what);
}

namespace {

// Records every caption the list shows while loading.
class TRecordingSplash final : public appc::TSplashForm {
public:
    void SetStatusCaption(const std::string& text) override { Captions.push_back(text); }
    std::vector<std::string> Captions;
};

// Hands out no timer, so no animation can run during these tests.
class TNullTimers final : public TTimerService {
public:
    std::unique_ptr<TTimer> StartTimer(std::chrono::milliseconds, std::function<void()>) override {
        return nullptr;
    }
};

// A program folder holding the chosen plug-ins (copied from the build) and
// any other files.
class MethListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test starts with the same product identity and an empty event log.
        qarn::SetProductIdentity("V5.00");
        Events.clear();
    }
    void Install(const std::vector<std::string>& plugins) {
        for (const std::string& name : plugins)
            fs::copy_file(fs::path(ZT_TEST_PLUGIN_DIR) / (name + ".so"), folder_ / (name + ".so"));
    }
    std::unique_ptr<TMethodList> Load() {
        // Loading happens in the constructor, so each call scans the folder anew.
        return std::make_unique<TMethodList>(folder_, &statusLine_, &host_);
    }
    // The events of one plug-in, without its tag.
    static std::vector<std::string> EventsOf(const std::string& tag) {
        // rfind at position 0 is a prefix test; "ZTMroad:Unload" gives "Unload".
        std::vector<std::string> of;
        for (const std::string& event : Events)
            if (event.rfind(tag + ":", 0) == 0)
                of.push_back(event.substr(tag.size() + 1));
        return of;
    }

    // Members initialise in declaration order: folder_ reads scratch_, the scoped objects need the
    // host and presenter above them, and statusLine_ needs clock_ and timers_.
    TScratchDir scratch_{"methlist"};
    const fs::path folder_ = scratch_.Path();
    plat::ui::THeadlessUiHost host_;
    plat::ui::TScopedUiHost scopedHost_{host_};
    plat::ui::TScriptedMessagePresenter presenter_;
    plat::ui::TScopedMessagePresenter scopedPresenter_{presenter_};
    TSteadyClock clock_;
    TNullTimers timers_;
    TStatusLine statusLine_{clock_, timers_};
};

TEST_F(MethListTest, EmptyFolderGivesAnEmptyList) {
    auto list = Load();
    EXPECT_EQ(list->GetCount(), 0);
    // Out-of-range indexes and unknown ids answer -1 or null rather than failing.
    EXPECT_EQ(list->GetMethodIdAt(0), -1);
    EXPECT_EQ(list->IndexOfMethod(258), -1);
    EXPECT_EQ(list->FindMethod(258), nullptr);
    EXPECT_EQ(list->FindItemHandler(258, 1400), nullptr);
    std::string caption = "old";
    list->GetMethodCaption(258, caption);
    EXPECT_EQ(caption, "");
    // Even an empty type list comes back as an object the caller must Release.
    qarn::TLongIntListCom* types = list->GetMethodItemTypes(258);
    EXPECT_EQ(types->Count(), 0);
    types->Release();
}

TEST_F(MethListTest, AcceptedPluginsAreListedAndGivenTheStatusLineAndApplication) {
    Install({"ZTMroad", "ZTMrail"});
    TRecordingSplash splash;
    // The splash is attached only around the load, so only load captions are recorded.
    appc::SetSplashForm(&splash);
    auto list = Load();
    appc::SetSplashForm(nullptr);

    // In the order of the file names.
    ASSERT_EQ(list->GetCount(), 2);
    // "ZTMrail" sorts before "ZTMroad", so index 0 holds 1538.
    EXPECT_EQ(list->GetMethodIdAt(0), 1538);
    EXPECT_EQ(list->GetMethodIdAt(1), 258);
    EXPECT_EQ(list->IndexOfMethod(258), 1);
    ASSERT_NE(list->FindMethod(258), nullptr);
    EXPECT_EQ(list->FindMethod(258)->GetName(), "ZTMroad");
    // One caption per plug-in in load order, then an empty caption when loading is done.
    EXPECT_EQ(splash.Captions, (std::vector<std::string>{"ZTMrail", "ZTMroad", ""}));
    // Version, initialisation, identification and method come first; the status line and
    // application are handed over last.
    EXPECT_EQ(EventsOf("ZTMroad"),
              (std::vector<std::string>{"GetMethodDLLid", "InitModule", "GetModuleIdentification",
                                        "GetMethod", "SetStatusLine", "SetApplication"}));

    // The short name with " - " is cut to 28 characters, the whole to 53.
    std::string caption;
    list->GetMethodCaption(258, caption);
    // "Road traffic noise 2012 (NL) - " cut to 28 loses the separator, and 28 + 25 characters of
    // the long name make 53.
    EXPECT_EQ(caption, "Road traffic noise 2012 (NL)Reken- en meetvoorschrift");
    list->GetMethodCaption(1538, caption);
    // Short names fit whole, separator included.
    EXPECT_EQ(caption, "ZTMrail - Method of ZTMrail");
    // Accepted plug-ins raise no message.
    EXPECT_TRUE(presenter_.Shown().empty());
}

TEST_F(MethListTest, ItemHandlersFollowTheElementNames) {
    Install({"ZTMroad", "ZTMrail"});
    auto list = Load();
    // Registered as road (1400), receiver (2000): "Receiver" sorts first.
    TCalculationMethod& road = *list->FindMethod(258);
    EXPECT_EQ(GetMethodElementCount(road), 2);
    // Index 0 is the receiver type, as its release event shows.
    TMethodItemHandler* first = CreateMethodElement(road, 0);
    ASSERT_NE(first, nullptr);
    first->Release();
    EXPECT_EQ(Events.back(), "ZTMroad:ReleaseHandler 2000");
    // Indexes equal to the count or negative give null.
    EXPECT_EQ(CreateMethodElement(road, 2), nullptr);
    EXPECT_EQ(CreateMethodElement(road, -1), nullptr);

    EXPECT_NE(list->FindItemHandler(258, 2000), nullptr);
    // The rail method registers 1400 but not 2000.
    EXPECT_NE(list->FindItemHandler(1538, 1400), nullptr);
    EXPECT_EQ(list->FindItemHandler(1538, 2000), nullptr);

    qarn::TLongIntListCom methods;
    methods.Add(258);
    methods.Add(1538);
    // An unknown id adds no types.
    methods.Add(999);
    // Method by method in list order, each type once.
    qarn::TLongIntListCom* types = list->GetItemTypes(methods);
    // Rail, first in the list, adds 1400; road then adds only 2000, because 1400 is already
    // present.
    EXPECT_EQ(types->GetTextStr(), "1400\r\n2000\r\n");
    types->Release();
    types = list->GetMethodItemTypes(258);
    // Per method, the types follow the element-name order instead, so 2000 comes first.
    EXPECT_EQ(types->GetTextStr(), "2000\r\n1400\r\n");
    types->Release();
}

TEST_F(MethListTest, RefusedPluginsAreUnloaded) {
    // Of the six, only ZTMrail is accepted.
    Install({"ZTMold", "ZTMnew", "ZTMother", "ZTMpart", "ZTMnull", "ZTMrail"});
    // A file that is not a library, and a folder, under the plug-in pattern.
    std::ofstream(folder_ / "ZTMtext.so") << "not a library";
    fs::create_directory(folder_ / "ZTMfolder.so");
    // One answer for each of the two version warnings.
    presenter_.Answer(0);
    presenter_.Answer(0);
    auto list = Load();

    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->GetMethodIdAt(0), 1538);

    // Only the versions are reported, in the order found.
    ASSERT_EQ(presenter_.Shown().size(), 2u);
    const plat::ui::TMessageRequest& newer = presenter_.Shown()[0];
    EXPECT_EQ(newer.Kind, plat::ui::TMessageKind::Warning);
    EXPECT_EQ(newer.Caption, "Version mismatch");
    EXPECT_EQ(newer.Buttons, (std::vector<std::string>{"OK"}));
    // ZTMnew sorts before ZTMold, so its warning comes first.
    EXPECT_EQ(newer.Text, "Module ZTMnew.so not loaded, module-version newer than Zantor version");
    EXPECT_EQ(presenter_.Shown()[1].Text,
              "Module ZTMold.so not loaded, module-version older than Zantor version");

    // Asked twice for the version, never initialised, and unloaded.
    EXPECT_EQ(EventsOf("ZTMold"),
              (std::vector<std::string>{"GetMethodDLLid", "GetMethodDLLid", "Unload"}));
    // These two are refused before any export call is recorded.
    EXPECT_EQ(EventsOf("ZTMother"), (std::vector<std::string>{"Unload"}));
    EXPECT_EQ(EventsOf("ZTMpart"), (std::vector<std::string>{"Unload"}));
    // Without a method object the plug-in is freed and not listed.
    EXPECT_EQ(EventsOf("ZTMnull"),
              (std::vector<std::string>{"GetMethodDLLid", "InitModule", "GetModuleIdentification",
                                        "GetMethod", "Unload"}));
    // Refusing the others does not interrupt the loading of the rail plug-in.
    EXPECT_EQ(EventsOf("ZTMrail").back(), "SetApplication");
}

TEST_F(MethListTest, DuplicateMethodIdsFindTheFirstAndUnloadInListOrder) {
    Install({"ZTMroad", "ZTMsame"});
    auto list = Load();
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->IndexOfMethod(258), 0);
    EXPECT_EQ(list->FindMethod(258)->GetName(), "ZTMroad");
    // Lookups by id stop at the first entry, so the second plug-in's type 100 is never found.
    EXPECT_EQ(list->FindItemHandler(258, 100), nullptr);

    Events.clear();
    // Destroying the list releases everything, entry by entry.
    list.reset();
    // First entry first: its handlers, its method, its library.
    EXPECT_EQ(Events, (std::vector<std::string>{"ZTMroad:ReleaseHandler 2000",
                                                "ZTMroad:ReleaseHandler 1400", "ZTMroad:Release",
                                                "ZTMroad:Unload", "ZTMsame:ReleaseHandler 100",
                                                "ZTMsame:Release", "ZTMsame:Unload"}));
}

} // namespace
