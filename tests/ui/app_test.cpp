// VelkorCefApp and OurClientAppExtensionHandler driven in-process through the runtime.
#include <gtest/gtest.h>

#include "cef/cef_runtime.h"
#include "extension_handler.h"
#include "extension_script.h"
#include "test_support.h"
#include "velkor_app.h"

namespace {

// Collects the runtime's reports for the test's duration.
struct Capture {
    Capture()
    {
        // The sink captures this object, so the destructor must clear it before the vector goes
        // away; otherwise a later report would write into a destroyed object.
        VadiZov::cef_runtime::SetReportSink([this](const std::string& l) { lines.push_back(l); });
    }
    ~Capture() { VadiZov::cef_runtime::SetReportSink(nullptr); }
    std::vector<std::string> lines;
};

// argv[0] is the program name, as in a real process's argument vector; the other entries become
// switches and arguments.
CefRefPtr<CefCommandLine> commandLine(std::vector<const char*> argv)
{
    CefRefPtr<CefCommandLine> cl = CefCommandLine::CreateCommandLine();
    cl->InitFromArgv(int(argv.size()), argv.data());
    return cl;
}

// Each call uses a fresh application, so the language seen is set only by this command line; the
// process type passed is "renderer" whatever argv says.
std::string languageFor(std::vector<const char*> argv)
{
    CefRefPtr<VelkorCefApp> app = new VelkorCefApp();
    app->OnBeforeCommandLineProcessing("renderer", commandLine(argv));
    return app->GetLanguage();
}

} // namespace

TEST(VelkorCefApp, ReferenceCountingSharesOneCount)
{
    // LiveInstances counts the application objects that exist now, so the test compares with the
    // count before it rather than with zero.
    const int before = VelkorCefApp::LiveInstances();
    VelkorCefApp* raw = new VelkorCefApp();
    // A newly constructed object holds no reference; the first AddRef takes it to 1.
    EXPECT_EQ(raw->GetRefCt(), 0);
    EXPECT_EQ(raw->AddRef(), 1);
    {
        CefRefPtr<CefBrowserProcessHandler> b = raw->GetBrowserProcessHandler();
        CefRefPtr<CefRenderProcessHandler> r = raw->GetRenderProcessHandler();
        CefRefPtr<CefApp> a = raw;
        // The browser handler, the render handler and the CefApp pointer each add to the
        // application's own count, 1 + 3 = 4, which shows that the two handlers are the
        // application object itself.
        EXPECT_EQ(raw->GetRefCt(), 4);  // one count for every interface
        EXPECT_EQ(static_cast<CefBase*>(b.get()), static_cast<CefBase*>(raw));
        EXPECT_EQ(static_cast<CefBase*>(r.get()), static_cast<CefBase*>(raw));
        EXPECT_EQ(a->GetResourceBundleHandler().get(), nullptr);
        EXPECT_EQ(r->GetLoadHandler().get(), nullptr);
    }
    EXPECT_EQ(raw->GetRefCt(), 1);
    EXPECT_EQ(VelkorCefApp::LiveInstances(), before + 1);
    // Release returns the count left; at 0 the object deletes itself, which the live-instance
    // count confirms on the next line.
    EXPECT_EQ(raw->Release(), 0);
    EXPECT_EQ(VelkorCefApp::LiveInstances(), before);
}

TEST(VelkorCefApp, LanguageSwitch)
{
    // Without a --lang switch the language is "en-US"; a --lang given with an empty value, or with
    // none, gives an empty language instead of the default.
    EXPECT_EQ(languageFor({"Velkor.ui", "--type=renderer"}), "en-US");
    EXPECT_EQ(languageFor({"Velkor.ui", "--type=renderer", "--lang=de-DE"}), "de-DE");
    EXPECT_EQ(languageFor({"Velkor.ui", "--type=renderer", "--lang="}), "");
    EXPECT_EQ(languageFor({"Velkor.ui", "--type=renderer", "--lang"}), "");
    EXPECT_EQ(languageFor({"Velkor.ui", "--LANG=fr-FR"}), "en-US");  // the key is case-sensitive
    // Non-ASCII bytes are passed through unchanged, and --type is not needed for the language to
    // be read.
    EXPECT_EQ(languageFor({"Velkor.ui", "--lang=caf\xC3\xA9"}), "caf\xC3\xA9");
}

TEST(VelkorCefApp, CommandLinesAreLeftUnchanged)
{
    CefRefPtr<VelkorCefApp> app = new VelkorCefApp();
    CefRefPtr<CefCommandLine> cl = commandLine({"Velkor.ui", "--type=renderer", "--lang=x", "a"});
    const CefString before = cl->GetCommandLineString();
    app->OnBeforeCommandLineProcessing("renderer", cl);
    EXPECT_EQ(cl->GetCommandLineString(), before);
    CefRefPtr<CefCommandLine> child = commandLine({"Velkor.ui", "--type=gpu-process", "--x=1"});
    const CefString childBefore = child->GetCommandLineString();
    app->OnBeforeChildProcessLaunch(child);
    EXPECT_EQ(child->GetCommandLineString(), childBefore);
    // The child's command line is held only by this test's pointer, so the application kept no
    // reference to it during the callback.
    EXPECT_EQ(child->GetRefCt(), 1);  // not kept
}

TEST(VelkorCefApp, Whitelist)
{
    const struct {
        const char* url;
        bool whitelisted;
    } cases[] = {
        {"https://repo.velkor.example/", true},
        {"https://repo.velkor.example/mods/list?page=2", true},
        {"http-external://www.velkor.example/news", true},
        {"http-external://forum.velkor.example/t/1", true},
        {"http-external://wiki.velkor.example/", true},
        {"http-external://store.velkor.example/x", true},
        // The repository's pages reach the host through the bridge: never over cleartext.
        {"http://repo.velkor.example/", false},
        {"http://repo.velkor.example/mods/list?page=2", false},
        {"https://repo.velkor.example", false},  // no final '/'
        {"HTTPS://repo.velkor.example/", false},
        {"https://Repo.velkor.example/", false},
        {"https://repo.velkor.example.evil/", false},
        {"https://repo.velkor.example@evil.example/", false},
        {"http-external://www.velkor.example.evil/", false},
        {"http-external://repo.velkor.example/", false},
        {"https-external://www.velkor.example/", false},
        // Short URLs, down to empty, are compared only as far as they go.
        {"", false},
        {"h", false},
        {"http-external://", false},
    };
    // The URL is streamed after a failure, so the failing case is named in the output.
    for (const auto& c : cases)
        EXPECT_EQ(VelkorCefApp::IsWhitelisted(c.url), c.whitelisted) << c.url;
    // The string holds only the first 10 characters of the literal; this shows that a URL shorter
    // than an accepted prefix is refused, even when every character it has matches.
    std::string bounded("https://repo.velkor.example/", 10);  // a prefix of a prefix
    EXPECT_FALSE(VelkorCefApp::IsWhitelisted(bounded));
}

TEST(VelkorCefApp, RegistersTheLocalSchemeOnly)
{
    Capture cap;
    char prog[] = "Velkor.ui", type[] = "--type=utility";
    char* argv[] = {prog, type, nullptr};
    CefRefPtr<VelkorCefApp> app = new VelkorCefApp();
    // A utility process is run through CefExecuteProcess, which returns 0 here and makes the
    // scheme registration callback.
    EXPECT_EQ(CefExecuteProcess(CefMainArgs(2, argv), app.get(), nullptr), 0);
    int schemes = 0;
    for (const std::string& l : cap.lines)
        if (l.find("\"event\":\"scheme\"") != std::string::npos) {
            ++schemes;
            // Exactly one custom scheme is registered, and it must carry exactly these flags.
            EXPECT_EQ(l, "{\"event\":\"scheme\",\"name\":\"local\",\"standard\":true,"
                         "\"local\":false,\"display_isolated\":false,\"result\":true}");
        }
    EXPECT_EQ(schemes, 1);
    // After CefExecuteProcess returns, only the test's own reference to the application is left.
    EXPECT_EQ(app->GetRefCt(), 1);
}

TEST(VelkorCefApp, ExtensionRegistrationAndHandlerLifetime)
{
    const int apps = VelkorCefApp::LiveInstances();
    const int handlers = OurClientAppExtensionHandler::LiveInstances();
    {
        Capture cap;
        CefRefPtr<VelkorCefApp> app = new VelkorCefApp();
        // The language is set before WebKit starts, because the extension script is built from it.
        app->OnBeforeCommandLineProcessing("renderer", commandLine({"Velkor.ui", "--lang=de-DE"}));
        VadiZov::cef_runtime::RunWebKitInitialized(app.get());
        ASSERT_EQ(VadiZov::cef_runtime::Extensions().size(), 1u);
        EXPECT_EQ(VadiZov::cef_runtime::Extensions()[0].name.ToString(), "v8/velkor");
        EXPECT_EQ(VadiZov::cef_runtime::Extensions()[0].code.ToString(), VadiZov::ui::BuildExtensionScript("de-DE"));
        EXPECT_EQ(OurClientAppExtensionHandler::LiveInstances(), handlers + 1);
        // The extension handler created during registration holds one reference to the
        // application, and the test holds the other.
        EXPECT_EQ(app->GetRefCt(), 2);  // ours and the handler's
        // Dropping the test's reference leaves the application alive only through the handler in
        // the registered extension.
        app = nullptr;                  // the handler keeps the application alive
        EXPECT_EQ(VelkorCefApp::LiveInstances(), apps + 1);
        // Clearing the registered extensions frees the handler, which in turn releases the last
        // reference to the application; both counts go back to their values from before the block.
        VadiZov::cef_runtime::ClearExtensions();
    }
    EXPECT_EQ(VelkorCefApp::LiveInstances(), apps);
    EXPECT_EQ(OurClientAppExtensionHandler::LiveInstances(), handlers);
}

TEST(VelkorCefApp, RefusedRegistrationFreesTheHandler)
{
    const int handlers = OurClientAppExtensionHandler::LiveInstances();
    Capture cap;
    CefRefPtr<VelkorCefApp> app = new VelkorCefApp();
    app->OnBeforeCommandLineProcessing("renderer", commandLine({"Velkor.ui"}));
    // The fault makes the runtime refuse the extension registration.
    VadiZov::cef_runtime::InjectedFaults().refuseExtensions = true;
    testing::internal::CaptureStdout();
    VadiZov::cef_runtime::RunWebKitInitialized(app.get());
    const std::string out = testing::internal::GetCapturedStdout();
    // The flag is turned off again right after the call, so the fault does not reach any test that
    // runs later.
    VadiZov::cef_runtime::InjectedFaults().refuseExtensions = false;
    // The message is written to standard output with no line break after it.
    EXPECT_EQ(out, "CEF|Error|JS registration failed");
    EXPECT_TRUE(VadiZov::cef_runtime::Extensions().empty());
    // When registration is refused, the handler is freed at once and gives up its reference to the
    // application.
    EXPECT_EQ(OurClientAppExtensionHandler::LiveInstances(), handlers);
    EXPECT_EQ(app->GetRefCt(), 1);
}

TEST(OurClientAppExtensionHandler, ExecuteInProcess)
{
    Capture cap;
    CefRefPtr<VelkorCefApp> app = new VelkorCefApp();
    CefRefPtr<OurClientAppExtensionHandler> handler = new OurClientAppExtensionHandler(app.get());
    // The browser id 7 is the one that appears in the reported send event.
    CefRefPtr<CefBrowser> browser = VadiZov::cef_runtime::CreateBrowser(7);
    CefRefPtr<CefV8Value> retval;
    CefString exception;
    {
        // The scope makes the context current only inside this block; Execute finds the browser to
        // send to through that current context.
        VadiZov::cef_runtime::ScopedCurrentContext scope(VadiZov::cef_runtime::CreateContext(browser));
        CefV8ValueList args{CefV8Value::CreateString("print(1)")};
        // A single string argument is accepted and sent to the browser process; no value is
        // returned to the page.
        EXPECT_TRUE(handler->Execute("sendSLua", nullptr, args, retval, exception));
        EXPECT_TRUE(exception.empty());
        EXPECT_EQ(retval.get(), nullptr);  // never set
        CefV8ValueList two{CefV8Value::CreateString("a"), CefV8Value::CreateString("b")};
        // Two arguments are rejected with the "Invalid method" exception, and no send is reported,
        // as the single report line below shows.
        EXPECT_FALSE(handler->Execute("sendSLua", nullptr, two, retval, exception));
        EXPECT_EQ(exception.ToString(), "Invalid method");
        EXPECT_EQ(retval.get(), nullptr);
    }
    ASSERT_EQ(cap.lines.size(), 1u);
    EXPECT_EQ(cap.lines[0], "{\"event\":\"send\",\"browser\":7,\"target\":\"browser\","
                            "\"name\":\"sendSLua\",\"args\":[\"print(1)\"],\"result\":true}");
    // SendToParent stores strings and 32-bit integers and skips everything else.
    cap.lines.clear();
    {
        VadiZov::cef_runtime::ScopedCurrentContext scope(VadiZov::cef_runtime::CreateContext(browser));
        // Six values of different types go in, and the report expected below shows three entries
        // for them: -5, a null and "s".
        CefV8ValueList mixed{CefV8Value::CreateInt(-5),       CefV8Value::CreateBool(true),
                             CefV8Value::CreateString("s"),    CefV8Value::CreateDouble(1.5),
                             CefV8Value::CreateUInt(3000000000u), CefV8Value::CreateNull()};
        CefString ex;
        EXPECT_TRUE(handler->SendToParent("repoCommand", mixed, ex));
    }
    ASSERT_EQ(cap.lines.size(), 1u);
    EXPECT_EQ(cap.lines[0], "{\"event\":\"send\",\"browser\":7,\"target\":\"browser\","
                            "\"name\":\"repoCommand\",\"args\":[-5,null,\"s\"],\"result\":true}");
    // The handler built in this test holds one reference to the application; dropping it brings
    // the count back to 1.
    EXPECT_EQ(app->GetRefCt(), 2);
    handler = nullptr;
    EXPECT_EQ(app->GetRefCt(), 1);
}
