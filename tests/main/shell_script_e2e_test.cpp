// The injected page script and the speech commands in the real program under
// a private X desktop, against pages of the fake web application: the desktop
// bridge's messages, the speech commands with a recording spd-say (and which)
// first on PATH, and the launcher scope guard's bounces.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "shell_e2e.h"
#include "velko/panel.h"

namespace velko::e2e {
namespace {

using namespace std::chrono_literals;
using Call = std::vector<std::string>;

// Messages on the page's own window. next(accept, ms): the next message that
// `accept` takes; false after `ms` (only ever awaited where the right answer
// is silence, or as a bound on a failing run). post(m): to the frame above,
// which for the panel is its own window, as the panel's pages send them.
constexpr const char* kMessageLib = R"JS(
const waiting = [];
window.addEventListener('message', (e) => {
  const data = e.data || {};
  waiting.splice(0).forEach((check) => check(data));
});
function next(accept, ms) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), ms);
    const check = (data) => {
      if (accept(data)) { clearTimeout(timer); resolve(true); } else waiting.push(check);
    };
    waiting.push(check);
  });
}
const isPong = (d) => d.type === 'velko.tts.pong';
const post = (m) => window.parent.postMessage(m, '*');
)JS";

// Speech messages to the bridge, from the panel and from two frames.
const std::string kBridgePage = page(R"JS(
let pongs = 0;
const fromFrames = [];
// Ahead of the waiting helpers' listener: counted before a waiter wakes.
window.addEventListener('message', (e) => {
  const data = e.data || {};
  if (data.type === 'velko.tts.pong') pongs++;
  if (typeof data.frame === 'string') fromFrames.push(data.frame + ':' + data.what);
});
)JS" + std::string(kMessageLib) + R"JS(
const fromFrame = (name, what) => (d) => d.frame === name && d.what === what;
function frame(name, attrs) {
  const f = document.createElement('iframe');
  for (const k in attrs) f.setAttribute(k, attrs[k]);
  f.name = name;
  document.body.appendChild(f);
  return f;
}
// A frame that sends a speak and a ping to its parent, passes on any pong,
// and answers an echo.
const frameScript = (name, text) => `<script>
  addEventListener('message', (e) => {
    const d = e.data || {};
    if (d.type === 'velko.tts.pong') parent.postMessage({frame: '${name}', what: 'pong'}, '*');
    if (d.echo) parent.postMessage({frame: '${name}', what: 'echo'}, '*');
  });
  parent.postMessage({type: 'velko.tts.speak', text: '${text}'}, '*');
  parent.postMessage({type: 'velko.tts.ping'}, '*');
  parent.postMessage({frame: '${name}', what: 'sent'}, '*');
<\/script>`;

window.addEventListener('load', async () => {
  await ready();
  const r = {desktop: window.__VELKO_DESKTOP__, installed: window.__VELKO_DESKTOP_BRIDGE_INSTALLED__};
  post({type: 'velko.tts.stop'});                    // nothing probed yet: nothing
  post({type: 'velko.tts.speak', text: ' \n\t '});   // nothing to say: no probe
  post({type: 'velko.tts.speak', text: 42});
  post({type: 'velko.tts.speak'});
  post({type: 'velko.tts.pong'});
  post({type: 'velko.tts', text: 'no prefix'});
  post({type: 'VELKO.TTS.ping'});
  post({type: 'velko.tts.ping'});
  post({type: 'velko.tts.ping'});                    // while the probe is out: no pong
  r.first = await next(isPong, 30000);
  post({type: 'velko.tts.ping'});
  r.second = await next(isPong, 30000);

  const sandboxed = frame('sandboxed', {sandbox: 'allow-scripts',
                                        srcdoc: frameScript('sandboxed', 'untrusted text')});
  await next(fromFrame('sandboxed', 'sent'), 30000);
  sandboxed.contentWindow.postMessage({echo: 1}, '*');
  await next(fromFrame('sandboxed', 'echo'), 30000);
  frame('sub', {src: 'https://)JS" + kOtherHost + R"JS(/frame'});
  r.sub_pong = await next(fromFrame('sub', 'pong'), 30000);

  post({type: 'velko.tts.speak', text: 'سلام دنیا', lang: 'fa-IR', rate: 1});
  post({type: 'velko.tts.speak', text: 'hello', lang: 'en-GB', rate: 2.5});
  post({type: 'velko.tts.speak', text: 'slow', lang: 'pt_BR', rate: 0.05});
  post({type: 'velko.tts.speak', text: ' '.repeat(10) + 'a'.repeat(440)});
  post({type: 'velko.tts.speak', text: '-C now', lang: 7, rate: NaN});
  post({type: 'velko.tts.speak', text: 'zero rate', rate: 0});
  post({type: 'velko.tts.speak', text: 'negative rate', lang: 'en', rate: -1});
  post({type: 'velko.tts.speak', text: 'b'.repeat(399) + '\u{1F600}', rate: 2});
  post({type: 'velko.tts.speak', text: '\n edge \n', lang: '', rate: '1.5'});
  post({type: 'velko.tts.stop'});
  r.frames = fromFrames;
  r.errors = pageErrors;
  r.pongs = pongs;  // counted late, so that a pong owed to the second ping would be in
  await report('bridge', r);
  if (new URLSearchParams(location.search).has('refused')) location.href = 'https://localhost/silent?as=origin';
});
)JS");

const std::string kSubFramePage =
    "<!doctype html><meta charset=\"utf-8\"><body><script>"
    "addEventListener('message', (e) => { const d = e.data || {};"
    "  if (d.type === 'velko.tts.pong') parent.postMessage({frame: 'sub', what: 'pong'}, '*'); });"
    "parent.postMessage({type: 'velko.tts.speak', text: 'from the sub frame'}, '*');"
    "parent.postMessage({type: 'velko.tts.ping'}, '*');"
    "</script></body>";

// A page where nothing answers the bridge (no page API, or calls refused by
// the access check): it must stay silent and throw nothing.
const std::string kSilentPage = page(R"JS(
window.addEventListener('load', async () => {
  let pong = false;
  window.addEventListener('message', (e) => { if ((e.data || {}).type === 'velko.tts.pong') pong = true; });
  const r = {desktop: window.__VELKO_DESKTOP__, api: !!window.__FW__};
  if (window.__FW__) r.direct = await call('tts_available');
  window.postMessage({type: 'velko.tts.ping'}, '*');
  window.postMessage({type: 'velko.tts.speak', text: 'silent text'}, '*');
  await new Promise((resolve) => setTimeout(resolve, 3000));
  window.postMessage({type: 'velko.tts.ping'}, '*');
  window.postMessage({type: 'velko.tts.stop'}, '*');
  await new Promise((resolve) => setTimeout(resolve, 500));
  r.pong = pong;
  r.errors = pageErrors;
  await report('silent-' + new URLSearchParams(location.search).get('as'), r);
});
)JS");

// For each origin of /cases, a ping and a speak ("case N") dispatched as if
// they came from there, once the probe has answered. The ping's source is a
// frame of its own whose postMessage records the target origin of each pong.
const std::string kOriginTablePage = page(std::string(kMessageLib) + R"JS(
window.addEventListener('load', async () => {
  await ready();
  const origins = await (await fetch('/cases')).json();
  post({type: 'velko.tts.ping'});
  const probed = await next(isPong, 30000);
  const targets = origins.map((origin, i) => {
    const source = document.body.appendChild(document.createElement('iframe')).contentWindow;
    const sent = [];
    source.postMessage = (data, target) => sent.push(target);
    const send = (data) => window.dispatchEvent(new MessageEvent('message', {data, origin, source}));
    send({type: 'velko.tts.ping'});
    send({type: 'velko.tts.speak', text: 'case ' + i});
    return sent;
  });
  // Answered after every case above, so any pong or speech owed to them is out.
  post({type: 'velko.tts.speak', text: 'last'});
  post({type: 'velko.tts.ping'});
  const last = await next(isPong, 30000);
  await report('origins', {probed, last, targets, errors: pageErrors});
});
)JS");

// A stop sent while the probe is out, then, once the test has let the probe
// answer, a stop and a speak that must both go through.
const std::string kStopWhileProbingPage = page(std::string(kMessageLib) + R"JS(
window.addEventListener('load', async () => {
  await ready();
  post({type: 'velko.tts.ping'});
  post({type: 'velko.tts.stop'});
  post({mark: 'stop handled'});
  await next((d) => d.mark === 'stop handled', 30000);
  const pong = next(isPong, 60000);  // before the report: the pong may come while it is out
  await report('probing', {});
  const r = {pong: await pong};
  post({type: 'velko.tts.stop'});
  post({type: 'velko.tts.speak', text: 'after the stops'});
  r.errors = pageErrors;
  await report('answered', r);
});
)JS");

// The speech commands called directly, with the framework's argument errors.
const std::string kSpeechPage = page(R"JS(
window.addEventListener('load', async () => {
  await ready();
  const r = {};
  r.avail1 = await call('tts_available');
  r.avail2 = await call('tts_available');
  r.missing = await call('tts_speak', {});
  r.text_num = await call('tts_speak', {text: 5});
  r.text_first = await call('tts_speak', {text: 5, lang: 5, rate: 'fast'});
  r.lang_num = await call('tts_speak', {text: 'x', lang: 5, rate: 'fast'});
  r.rate_str = await call('tts_speak', {text: 'x', rate: 'fast'});
  r.rate_bool = await call('tts_speak', {text: 'x', lang: 'fa', rate: true});
  r.bytes = await call('tts_speak', new Uint8Array([1, 2]));
  r.nul = await call('tts_speak', {text: 'a\u0000b'});
  r.nul_lang = await call('tts_speak', {text: 'x', lang: 'e\u0000x'});
  r.blank = await call('tts_speak', {text: ' \n\t\u3000 '});
  r.plain = await call('tts_speak', {text: ' hi ', lang: null, rate: null});
  r.long = await call('tts_speak', {text: 'z'.repeat(1000), rate: 2});
  r.emoji = await call('tts_speak', {text: '\u{1F600}'.repeat(401), lang: 'en_US.UTF-8', rate: 0.5});
  r.dash = await call('tts_speak', {text: '-x', lang: '-x', rate: 0});
  r.nul_after_code = await call('tts_speak', {text: 'after', lang: 'fa-\u0000'});
  r.stop = await call('tts_stop');
  await report('speech', r);
});
)JS");

// A speak whose speaker goes on speaking, then a call that needs the main
// thread.
const std::string kHeldSpeakerPage = page(R"JS(
window.addEventListener('load', async () => {
  await ready();
  const r = {};
  r.speak = await call('tts_speak', {text: 'a text that takes long to say'});
  r.available = await call('tts_available');
  await report('held', r);
});
)JS");

// Speech commands without a speaker on PATH.
const std::string kNoSpeakerPage = page(R"JS(
window.addEventListener('load', async () => {
  await ready();
  const r = {};
  r.avail1 = await call('tts_available');
  r.blank = await call('tts_speak', {text: '   '});
  r.speak = await call('tts_speak', {text: 'hi'});
  r.stop = await call('tts_stop');
  r.avail2 = await call('tts_available');
  await report('nospeaker', r);
});
)JS");

// The guard's decision, asked of the page's own copy of it.
const std::string kScopeTablePage = page(R"JS(
window.addEventListener('load', async () => {
  const cases = await (await fetch('/cases')).json();
  const out = cases.map(([start, here, referrer]) => window.__vkScopeTarget(start, here, referrer));
  await report('table', {guard: window.__VK_SCOPE_GUARD__, out: out, href: location.href});
});
)JS");

// The guard with session storage: the panel counts its visits and goes on to
// a launcher page; a launcher page that finds the bounce record as it was
// left knows the guard let it stay.
constexpr const char* kBounceLib = R"JS(
const KEY = 'velko.scope.bounce';
const record = () => sessionStorage.getItem(KEY);
function go(path) {
  sessionStorage.setItem('left', JSON.stringify(record()));
  location.href = path;
}
function seed(text) { sessionStorage.setItem(KEY, text); }
)JS";

const std::string kBouncePanelPage = page(std::string(kBounceLib) + R"JS(
window.addEventListener('load', async () => {
  const visits = Number(sessionStorage.getItem('visits') || 0) + 1;
  sessionStorage.setItem('visits', String(visits));
  await report('panel-' + visits, {href: location.href, record: record()});
  if (visits === 1) go('/');
  if (visits === 2) go('/index.html');
  if (visits === 3) go('/home?x=1');
  if (visits === 4) go('/index.htm');  // the fourth within 15 s: stays
  if (visits === 5) { seed('not json'); go('/'); }
  if (visits === 6) { seed(JSON.stringify({n: 3, t: Date.now() + 60000})); go('/home'); }
});
)JS");

const std::string kBounceLauncherPage = page(std::string(kBounceLib) + R"JS(
window.addEventListener('load', async () => {
  if (JSON.stringify(record()) !== sessionStorage.getItem('left')) return;  // being sent back
  const stays = Number(sessionStorage.getItem('stays') || 0) + 1;
  sessionStorage.setItem('stays', String(stays));
  await report('stayed-' + stays, {href: location.href, record: record(),
                                   visits: sessionStorage.getItem('visits')});
  if (stays === 1) { seed(JSON.stringify({n: 3, t: Date.now() - 16000})); go('/'); }
});
)JS");

// Without storage (the launcher is sandboxed): the count rides in "vkb".
const std::string kAddressPanelPage = page(R"JS(
window.addEventListener('load', async () => {
  const visits = Number(sessionStorage.getItem('visits') || 0) + 1;
  sessionStorage.setItem('visits', String(visits));
  await report('panel-' + visits, {href: location.href});
  const vkb = new URLSearchParams(location.search).get('vkb');
  if (visits <= 3) location.href = vkb ? '/?vkb=' + vkb : '/';
});
)JS");

// A launcher page that the guard sends back is gone long before a second
// after its load; one that it leaves alone reports then, as "stayed-VKB".
const std::string kSandboxedLauncherPage = page(R"JS(
window.addEventListener('load', () => setTimeout(() => {
  let storage = 'usable';
  try { sessionStorage.getItem('x'); } catch (e) { storage = e.name; }
  const vkb = new URLSearchParams(location.search).get('vkb') || '0';
  report('stayed-' + vkb, {href: location.href, storage: storage});
}, 1000));
)JS");

// What the stand-ins write on their standard error.
const std::string kWhichNote = "which: a note on standard error";
const std::string kCancelNote = "spd-say -C: a note on standard error";
const std::string kSpeakNote = "spd-say speaking: a note on standard error";

class ShellScriptE2E : public ShellE2E {
 protected:
  void SetUp() override {
    ShellE2E::SetUp();
    bin_ = app_.dir() / "bin";
    log_ = app_.dir() / "calls.log";
    hidden_ = app_.dir() / "hidden";
    std::filesystem::create_directories(bin_);
    std::filesystem::create_directories(hidden_);
    install_which();
  }

  // A recording which that finds only what bin_ holds; `hold`, shell text,
  // runs between its record and its answer. It notes itself on its standard
  // error, which must go to the null device. One write per call, so that a
  // speaker that runs on beside the next command's runs cannot interleave
  // its record with theirs.
  void install_which(const std::string& hold = "") {
    write_program(bin_ / "which", "#!/bin/sh\necho '" + kWhichNote + "' >&2\nprintf 'which\\037%s\\036' \"$*\" >> '" +
                                      log_.string() + "'\n" + hold + "[ -x '" + bin_.string() +
                                      "'/\"$1\" ]\n");
  }

  // A recording spd-say in `dir`: bin_, where the stand-in which finds it,
  // or hidden_, on PATH but where which does not look. Each run writes a note
  // on its standard error before its record; with `hold`, a speaking run then
  // waits for a line on that FIFO.
  void install_speaker(const std::filesystem::path& dir, const std::filesystem::path& hold = {}) {
    write_program(dir / "spd-say",
                  "#!/bin/sh\nrecord=spd-say\nfor arg in \"$@\"; do record=\"$record$(printf '\\037')$arg\"; done\n"
                  "if [ \"$1\" = -C ]; then echo '" + kCancelNote + "' >&2; else echo '" + kSpeakNote +
                      "' >&2; fi\n"
                  "printf '%s\\036' \"$record\" >> '" + log_.string() + "'\n" +
                      (hold.empty() ? "" : "[ \"$1\" = -C ] || read -r line < '" + hold.string() + "'\n"));
  }

  // The program with the stand-ins first on PATH (`only_bin`: bin_ alone),
  // and localhost among the fake's hosts for the refused page; `streams` as
  // for ShellE2E::start.
  Child start(std::vector<std::string> args = {}, std::vector<std::string> extra_env = {},
              bool only_bin = false, const testing::ChildStreams& streams = {}) {
    const char* path = std::getenv("PATH");
    extra_env.insert(extra_env.begin(),
                     {only_bin ? "PATH=" + bin_.string()
                               : "PATH=" + bin_.string() + ":" + hidden_.string() + ":" +
                                     (path != nullptr ? path : "/usr/bin:/bin"),
                      "VELKO_TEST_TLS_HOSTS=" + kTlsHosts + ",localhost"});
    return ShellE2E::start("en_US.UTF-8", std::move(extra_env), std::move(args), streams);
  }

  // Every run of which and spd-say so far, program name first.
  std::vector<Call> calls() const {
    std::stringstream text(read_file(log_));
    std::vector<Call> out;
    std::string record;
    while (std::getline(text, record, '\x1e')) {
      Call call;
      std::stringstream fields(record);
      for (std::string field; std::getline(fields, field, '\x1f');) call.push_back(field);
      if (record.ends_with('\x1f')) call.emplace_back();
      out.push_back(std::move(call));
    }
    return out;
  }

  // The waited-for runs in order, and the speak runs (which nobody waits
  // for, so their records may come late) sorted.
  static std::pair<std::vector<Call>, std::vector<Call>> split(const std::vector<Call>& all) {
    std::vector<Call> waited, spoken;
    for (const auto& call : all) {
      (call.size() > 1 && call[0] == "spd-say" && call[1] == "-r" ? spoken : waited).push_back(call);
    }
    std::ranges::sort(spoken);
    return {waited, spoken};
  }

  // Waits until `count` speak runs are recorded, and `waited` other runs.
  std::pair<std::vector<Call>, std::vector<Call>> calls_with_speaks(std::size_t count,
                                                                    std::size_t waited = 0) {
    std::pair<std::vector<Call>, std::vector<Call>> parts;
    wait_until([&] {
      parts = split(calls());
      return parts.first.size() >= waited && parts.second.size() >= count;
    }, 30s);
    return parts;
  }

  std::filesystem::path bin_;
  std::filesystem::path hidden_;
  std::filesystem::path log_;
};

const Call kWhich{"which", "spd-say"};
const Call kCancel{"spd-say", "-C"};

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::size_t count_of(std::string_view text, std::string_view piece) {
  std::size_t count = 0;
  for (auto at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

// Ended children of `parent` that nobody has reaped.
std::vector<std::string> zombies_of(pid_t parent) {
  std::vector<std::string> out;
  for (const auto& child : children_of(parent)) {
    if (child.state == 'Z') out.push_back(child.label);
  }
  return out;
}

bool has(const std::vector<Call>& calls, const Call& call) {
  return std::ranges::find(calls, call) != calls.end();
}

std::vector<Call> sorted(std::vector<Call> calls) {
  std::ranges::sort(calls);
  return calls;
}

TEST_F(ShellScriptE2E, BridgeAnswersTrustedSpeechMessages) {
  install_speaker(bin_);
  app_.serve_page("/app/computers", kBridgePage);
  app_.serve_page("/frame", kSubFramePage);
  app_.serve_page("/silent", kSilentPage);
  // The script injected a second time in each document must change nothing.
  Child program = start({panel_url() + "&refused=1"}, {"VELKO_TEST_INJECT_TWICE=1"});

  Json r = report("bridge");
  EXPECT_EQ(r["desktop"], true);
  EXPECT_EQ(r["installed"], true);
  EXPECT_EQ(r["first"], true);
  EXPECT_EQ(r["second"], true);
  EXPECT_EQ(r["pongs"], 2);  // the ping during the probe got none
  EXPECT_EQ(r["sub_pong"], true);
  // The sandboxed frame (origin "null") got no answer.
  EXPECT_EQ(r["frames"], Json({"sandboxed:sent", "sandboxed:echo", "sub:pong"}));
  EXPECT_EQ(r["errors"], Json::array());

  // One probe for all pings; then for each speak which and the cancel, and
  // for the stop which and the cancel. The stop comes after the last speak,
  // so its runs may be recorded after every speaker's.
  std::vector<Call> expected_waited{kWhich};
  for (int i = 0; i < 11; ++i) expected_waited.insert(expected_waited.end(), {kWhich, kCancel});
  auto [waited, spoken] = calls_with_speaks(10, expected_waited.size());
  EXPECT_EQ(waited, expected_waited);
  EXPECT_EQ(spoken, sorted({
      {"spd-say", "-r", "0", "-l", "fa", "--", "سلام دنیا"},
      {"spd-say", "-r", "0", "-l", "en", "--", "hello"},
      {"spd-say", "-r", "-90", "-l", "pt", "--", "slow"},
      {"spd-say", "-r", "0", "-l", "fa", "--", std::string(390, 'a')},
      {"spd-say", "-r", "0", "-l", "fa", "--", "-C now"},
      {"spd-say", "-r", "0", "-l", "fa", "--", "zero rate"},
      {"spd-say", "-r", "0", "-l", "en", "--", "negative rate"},
      {"spd-say", "-r", "100", "-l", "fa", "--", std::string(399, 'b')},
      {"spd-say", "-r", "0", "-l", "", "--", "edge"},
      {"spd-say", "-r", "0", "-l", "fa", "--", "from the sub frame"},
  }));

  // The main window then shows a page of an origin that the access check
  // refuses: silence, and no further speaker run.
  Json refused = report("silent-origin");
  EXPECT_EQ(refused["desktop"], true);
  if (refused["api"] == true) {
    EXPECT_EQ(refused["direct"], Json({{"err", "Command tts_available not allowed by ACL"}}));
  }
  EXPECT_EQ(refused["pong"], false);
  EXPECT_EQ(refused["errors"], Json::array());
  EXPECT_EQ(calls().size(), waited.size() + spoken.size());
}

TEST_F(ShellScriptE2E, BridgeStaysSilentWithoutPageApiOrWithCallsRefused) {
  install_speaker(bin_);
  app_.serve_page("/app/computers", "<!doctype html><script>location.replace('/app/computers/silent?as=noapi')</script>");
  app_.serve_page("/app/computers/silent", kSilentPage);
  app_.serve_page("/app/game", kSilentPage);
  Child program = start({}, {"VELKO_TEST_NO_PAGE_API=1",
                             "VELKO_TEST_REFUSED_URL=https://" + kPanelHost + "/app/game?as=label"});

  Json bare = report("silent-noapi");
  EXPECT_EQ(bare["desktop"], true);
  EXPECT_EQ(bare["api"], false);
  EXPECT_EQ(bare["pong"], false);
  EXPECT_EQ(bare["errors"], Json::array());

  Json label = report("silent-label");
  EXPECT_EQ(label["desktop"], true);
  if (label["api"] == true) {
    EXPECT_EQ(label["direct"], Json({{"err", "Command tts_available not allowed by ACL"}}));
  }
  EXPECT_EQ(label["pong"], false);
  EXPECT_EQ(label["errors"], Json::array());
  EXPECT_EQ(calls(), std::vector<Call>{});
}

TEST_F(ShellScriptE2E, BridgeTrustsTheProductDomainAndTheLocalHostsOnly) {
  const std::string domain(kProductDomain);
  std::string upper_host(kPanelHost);
  std::ranges::transform(upper_host, upper_host.begin(), [](unsigned char c) { return std::toupper(c); });
  struct Case {
    std::string origin;
    bool trusted;
  };
  const std::vector<Case> cases{
      {"https://" + kPanelHost, true},  // the page's own
      {"https://" + domain, true},
      {"http://" + domain + ":8080", true},
      {"https://" + kOtherHost, true},
      {"wss://a.b." + domain + ":1", true},
      {"HTTPS://" + upper_host, true},
      {"http://localhost", true},
      {"https://localhost:8443", true},
      {"http://LOCALHOST:3000", true},
      {"http://127.0.0.1", true},
      {"https://127.0.0.1:9000", true},
      {"https://evil" + domain, false},
      {"https://" + domain + ".evil.com", false},
      {"https://" + domain + "x", false},
      {"https://evil.com/." + domain, false},
      {"http://localhost.evil.com", false},
      {"http://127.0.0.2", false},
      {"https://[::1]", false},
      {"null", false},
      {"", false},
      {"not an origin", false},
      {domain, false},  // no scheme: does not parse
  };
  Json table = Json::array();
  for (const auto& c : cases) table.push_back(c.origin);
  app_.reply("GET", "/cases", fake::Reply{.status = 200, .body = table.dump()});
  install_speaker(bin_);
  app_.serve_page("/app/computers", kOriginTablePage);
  Child program = start();

  Json r = report("origins");
  EXPECT_EQ(r["probed"], true);
  EXPECT_EQ(r["last"], true);
  EXPECT_EQ(r["errors"], Json::array());
  ASSERT_EQ(r["targets"].size(), cases.size());
  // Every speak the bridge let through came before the last one: once that
  // is spoken, the cancels of all of them are in (one which and one cancel
  // each, after the probe), and only their speakers may come late.
  const auto heard = [](const std::string& text) {
    return Call{"spd-say", "-r", "0", "-l", "fa", "--", text};
  };
  wait_until([&] { return has(split(calls()).second, heard("last")); }, 30s);
  auto [waited, spoken] = calls_with_speaks(split(calls()).first.size() / 2);
  std::vector<Call> expected_waited{kWhich};
  const auto speaks = std::ranges::count(cases, true, &Case::trusted) + 1;
  for (int i = 0; i < speaks; ++i) expected_waited.insert(expected_waited.end(), {kWhich, kCancel});
  EXPECT_EQ(waited, expected_waited);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(has(spoken, heard("case " + std::to_string(i))), cases[i].trusted)
        << "spoken from " << cases[i].origin;
    // The pong goes to the origin the message came from.
    EXPECT_EQ(r["targets"][i], cases[i].trusted ? Json({cases[i].origin}) : Json::array())
        << "pong to " << cases[i].origin;
  }
}

TEST_F(ShellScriptE2E, BridgeLetsNoStopThroughWhileTheProbeIsOut) {
  // The probe's which (the first) waits at a gate that the test opens once
  // the page has seen its stop handled. The program gives which 10 s before
  // it counts as absent; the page reports at once, well within that.
  const std::filesystem::path gate = app_.dir() / "gate";
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  install_which("if mkdir '" + (app_.dir() / "held").string() + "' 2>/dev/null; then read go < '" +
                gate.string() + "'; fi\n");
  install_speaker(bin_);
  app_.serve_page("/app/computers", kStopWhileProbingPage);
  Child program = start();

  report("probing");
  // Opens once the which reads the gate: no reader, no open.
  int opened = -1;
  ASSERT_TRUE(wait_until([&] { return (opened = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }, 30s));
  EXPECT_EQ(::write(opened, "go\n", 3), 3);
  ::close(opened);

  Json r = report("answered");
  EXPECT_EQ(r["pong"], true);
  EXPECT_EQ(r["errors"], Json::array());
  auto [waited, spoken] = calls_with_speaks(1);
  // The probe, then the second stop and the speak; the first stop ran nothing.
  EXPECT_EQ(waited, (std::vector<Call>{kWhich, kWhich, kCancel, kWhich, kCancel}));
  EXPECT_EQ(spoken, (std::vector<Call>{{"spd-say", "-r", "0", "-l", "fa", "--", "after the stops"}}));
}

TEST_F(ShellScriptE2E, SpeechCommandsTakeTheirArgumentsAndRunSpdSay) {
  install_speaker(bin_);
  app_.serve_page("/app/computers", kSpeechPage);
  const auto errors = app_.dir() / "stderr.log";
  Child program = start({}, {}, false, {.stderr_path = errors.string()});

  Json r = report("speech");
  auto invalid = [](const std::string& key, const std::string& why) {
    return Json({{"err", "invalid args `" + key + "` for command `tts_speak`: " + why}});
  };
  EXPECT_EQ(r["avail1"], Json({{"ok", true}}));
  EXPECT_EQ(r["avail2"], Json({{"ok", true}}));
  EXPECT_EQ(r["missing"], invalid("text", "command tts_speak missing required key text"));
  EXPECT_EQ(r["text_num"], invalid("text", "invalid type: integer `5`, expected a string"));
  EXPECT_EQ(r["text_first"], invalid("text", "invalid type: integer `5`, expected a string"));
  EXPECT_EQ(r["lang_num"], invalid("lang", "invalid type: integer `5`, expected a string"));
  EXPECT_EQ(r["rate_str"], invalid("rate", "invalid type: string \"fast\", expected f64"));
  EXPECT_EQ(r["rate_bool"], invalid("rate", "invalid type: boolean `true`, expected f64"));
  EXPECT_EQ(r["bytes"], invalid("text", "command tts_speak expected a value for key text but the IPC "
                                        "call used a bytes payload"));
  EXPECT_EQ(r["nul"], Json({{"err", "tts_speak: the text holds a NUL character"}}));
  EXPECT_EQ(r["nul_lang"], Json({{"err", "tts_speak: the language holds a NUL character"}}));
  for (const char* key : {"blank", "plain", "long", "emoji", "dash", "nul_after_code", "stop"}) {
    EXPECT_EQ(r[key], Json({{"ok", nullptr}})) << key;
  }

  auto [waited, spoken] = calls_with_speaks(5);
  // Argument errors and the NUL in the language run nothing; the NUL and the
  // blank text stop after which; the second availability answer comes from
  // the cache. A NUL past the language code reaches no one.
  EXPECT_EQ(waited, (std::vector<Call>{kWhich, kWhich, kWhich, kWhich, kCancel, kWhich, kCancel, kWhich,
                                       kCancel, kWhich, kCancel, kWhich, kCancel, kWhich, kCancel}));
  EXPECT_EQ(spoken, sorted({
      {"spd-say", "-r", "0", "--", " hi "},
      {"spd-say", "-r", "100", "--", std::string(400, 'z')},
      {"spd-say", "-r", "-50", "-l", "en", "--", repeat("\xF0\x9F\x98\x80", 400)},
      {"spd-say", "-r", "-90", "-l", "", "--", "-x"},
      {"spd-say", "-r", "0", "-l", "fa", "--", "after"},
  }));
  // The cancel runs share the program's standard error; which and the
  // speaker, whose notes were written before their records, write theirs to
  // the null device.
  const std::string written = read_file(errors);
  EXPECT_EQ(count_of(written, kCancelNote), static_cast<std::size_t>(std::ranges::count(waited, kCancel))) << written;
  EXPECT_EQ(count_of(written, kWhichNote), 0u) << written;
  EXPECT_EQ(count_of(written, kSpeakNote), 0u) << written;

  // The speakers ended on their own; the program reaps them while it runs.
  std::vector<std::string> zombies;
  wait_until([&] { return (zombies = zombies_of(program.pid())).empty(); }, 20s);
  EXPECT_EQ(zombies, std::vector<std::string>{});
  EXPECT_TRUE(program.running());
}

// Speakers of `parent` that have not ended.
std::vector<std::string> speakers_of(pid_t parent) {
  std::vector<std::string> out;
  for (const auto& child : children_of(parent)) {
    if (child.label.ends_with("(spd-say)") && child.state != 'Z') out.push_back(child.label);
  }
  return out;
}

// Closes a descriptor when dropped.
struct OwnedFd {
  int fd;
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
};

TEST_F(ShellScriptE2E, SpeakAnswersWhileTheSpeakerStillSpeaks) {
  const auto hold = app_.dir() / "hold";
  ASSERT_EQ(::mkfifo(hold.c_str(), 0600), 0);
  // The test holds the FIFO open for writing from the start, so that the
  // speaker's open never waits and its read waits for the test's line.
  const OwnedFd release{::open(hold.c_str(), O_RDWR | O_CLOEXEC)};
  ASSERT_GE(release.fd, 0);
  install_speaker(bin_, hold);
  app_.serve_page("/app/computers", kHeldSpeakerPage);
  Child program = start();

  Json r = report("held");
  EXPECT_EQ(r["speak"], Json({{"ok", nullptr}}));
  EXPECT_EQ(r["available"], Json({{"ok", true}}));
  auto [waited, spoken] = calls_with_speaks(1);
  EXPECT_EQ(waited, (std::vector<Call>{kWhich, kCancel, kWhich}));
  EXPECT_EQ(spoken, (std::vector<Call>{{"spd-say", "-r", "0", "--", "a text that takes long to say"}}));
  // Answered, and the speaker still speaks.
  EXPECT_EQ(speakers_of(program.pid()).size(), 1u);

  ASSERT_EQ(::write(release.fd, "\n", 1), 1);
  std::vector<std::string> left;
  wait_until([&] { return (left = speakers_of(program.pid())).empty() && zombies_of(program.pid()).empty(); }, 30s);
  EXPECT_EQ(left, std::vector<std::string>{});
  EXPECT_EQ(zombies_of(program.pid()), std::vector<std::string>{});
  EXPECT_TRUE(program.running());
}

TEST_F(ShellScriptE2E, SpeechWithoutSpdSay) {
  install_speaker(hidden_);  // which does not find it: nothing may run it
  app_.serve_page("/app/computers", kNoSpeakerPage);
  Child program = start();

  Json r = report("nospeaker");
  EXPECT_EQ(r["avail1"], Json({{"ok", false}}));
  EXPECT_EQ(r["blank"], Json({{"err", "no tts backend"}}));
  EXPECT_EQ(r["speak"], Json({{"err", "no tts backend"}}));
  EXPECT_EQ(r["stop"], Json({{"ok", nullptr}}));
  EXPECT_EQ(r["avail2"], Json({{"ok", false}}));
  EXPECT_EQ(calls(), (std::vector<Call>{kWhich, kWhich, kWhich, kWhich}));
}

TEST_F(ShellScriptE2E, SpeakerThatCannotStartAnswersTheSystemError) {
  // which finds "spd-say", but it is a folder: starting it fails.
  std::filesystem::create_directories(bin_ / "spd-say");
  app_.serve_page("/app/computers", kNoSpeakerPage);
  Child program = start({}, {}, /*only_bin=*/true);

  Json r = report("nospeaker");
  EXPECT_EQ(r["avail1"], Json({{"ok", true}}));
  EXPECT_EQ(r["blank"], Json({{"ok", nullptr}}));
  EXPECT_EQ(r["speak"], Json({{"err", "Permission denied"}}));
  EXPECT_EQ(r["stop"], Json({{"ok", nullptr}}));
  EXPECT_EQ(calls(), (std::vector<Call>{kWhich, kWhich, kWhich, kWhich}));
}

TEST_F(ShellScriptE2E, ScopeTargetDecisions) {
  const std::string h = "https://" + kPanelHost;
  const std::string panel = panel_url();
  struct Case {
    std::string start, here, referrer, target;
  };
  const std::vector<Case> cases{
      {panel, h, "", panel},
      {panel, h + "/", "", panel},
      {panel, h + "/index.html", "", panel},
      {panel, h + "/index.htm", "", panel},
      {panel, h + "/home", "", panel},
      {panel, h + "/index.html?vkb=1#top", "", panel},
      {panel, h + "/?x=1", "", panel},
      {panel, h + "/home/", "", ""},
      {panel, h + "/Home", "", ""},
      {panel, h + "/?auth=1", "", ""},
      {panel, h + "/?next", "", ""},
      {panel, h + "/?a=1&ticket=x", "", ""},
      {panel, h + "/?velko_sso=", "", ""},
      {panel, h + "/home?redirect=%2F", "", ""},
      {panel, h + "/app/computers", h + "/", ""},
      {panel, h + "/app/computers/", h + "/", ""},
      {panel, h + "/app/computers/deep?x=1", h + "/", ""},
      {panel, h + "/app/computersplus", "", ""},
      {panel, h + "/app/computersplus", h + "/", panel},
      {panel, h + "/app/other", h + "/index.html", panel},
      {panel, h + "/app/other", h + "/home?auth=1", panel},
      {panel, h + "/app/other?share=1", h + "/", ""},
      {panel, h + "/app/other", h + "/app/computers/a", ""},
      {panel, h + "/app/other", "https://" + kOtherHost + "/", ""},
      {panel, h + "/app/other", "http://" + kPanelHost + "/", ""},
      {panel, h + "/app/other", "not an address", ""},
      {panel, h + "/api/x", "", ""},
      {panel, h + ":8443/", "", ""},
      {panel, "http://" + kPanelHost + "/", "", ""},
      {panel, "https://" + kOtherHost + "/", "", ""},
      {h + "/app/browser", h + "/", "", ""},
      {h + "/app/browser/x", h + "/", "", ""},
      {h + "/app/", h + "/", "", ""},
      {h + "/", h + "/", "", ""},
      {h + "/app/other?q=1", h + "/", "", h + "/app/other?q=1"},
      {h + "/app/other", h + "/app/computers", "", ""},
      {"HTTPS://" + kPanelHost + "/app/x", h + "/home", "", h + "/app/x"},
      {"not an address", h + "/", "", ""},
      {panel, "nope", "", ""},
  };
  Json table = Json::array();
  for (const auto& c : cases) table.push_back({c.start, c.here, c.referrer});
  app_.reply("GET", "/cases", fake::Reply{.status = 200, .body = table.dump()});
  app_.serve_page("/app/computers", kScopeTablePage);
  Child program = start();

  Json r = report("table");
  EXPECT_EQ(r["guard"], true);
  EXPECT_EQ(r["href"], panel);
  ASSERT_EQ(r["out"].size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(r["out"][i], cases[i].target)
        << "start " << cases[i].start << " here " << cases[i].here << " referrer " << cases[i].referrer;
  }
}

TEST_F(ShellScriptE2E, GuardBouncesLauncherPagesThreeTimesInFifteenSeconds) {
  app_.serve_page("/app/computers", kBouncePanelPage);
  for (const char* path : {"/", "/index.html", "/index.htm", "/home"}) {
    app_.serve_page(path, kBounceLauncherPage);
  }
  // A second run of the script in a document must not count a bounce twice.
  Child program = start({}, {"VELKO_TEST_INJECT_TWICE=1"});
  const std::string start_address = panel_url();

  for (int visit = 1; visit <= 4; ++visit) {
    Json panel = report("panel-" + std::to_string(visit));
    EXPECT_EQ(panel["href"], start_address) << visit;
    if (visit > 1) {
      // The record, `n` first.
      const std::string prefix = "{\"n\":" + std::to_string(visit - 1) + ",\"t\":";
      EXPECT_TRUE(panel["record"].get<std::string>().starts_with(prefix)) << panel["record"];
    }
  }
  Json stayed = report("stayed-1");
  EXPECT_EQ(stayed["href"], "https://" + kPanelHost + "/index.htm");
  EXPECT_EQ(stayed["visits"], "4");
  // A record older than 15 s counts as none: sent back, counting from 1.
  Json fifth = report("panel-5");
  EXPECT_EQ(fifth["href"], start_address);
  EXPECT_TRUE(fifth["record"].get<std::string>().starts_with("{\"n\":1,\"t\":")) << fifth["record"];
  // A record that is not JSON: the count goes into the address.
  Json sixth = report("panel-6");
  EXPECT_EQ(sixth["href"], start_address + "&vkb=1");
  // A record stamped in the future counts as recent.
  Json stayed2 = report("stayed-2");
  EXPECT_EQ(stayed2["href"], "https://" + kPanelHost + "/home");
  EXPECT_TRUE(reports("panel-7").empty());
}

TEST_F(ShellScriptE2E, GuardCountsInTheAddressWithoutStorage) {
  app_.serve_page("/app/computers", kAddressPanelPage);
  // Sandboxed by its policy: an opaque origin, so no session storage.
  app_.reply("GET", "/", fake::Reply{.status = 200,
                                     .body = kSandboxedLauncherPage,
                                     .content_type = "text/html; charset=utf-8",
                                     .headers = {{"Content-Security-Policy", "sandbox allow-scripts"}}});
  Child program = start();
  const std::string start_address = panel_url();

  EXPECT_EQ(report("panel-1")["href"], start_address);
  EXPECT_EQ(report("panel-2")["href"], start_address + "&vkb=1");
  EXPECT_EQ(report("panel-3")["href"], start_address + "&vkb=2");
  Json stayed = report("stayed-2");
  EXPECT_EQ(stayed["href"], "https://" + kPanelHost + "/?vkb=2");
  EXPECT_EQ(stayed["storage"], "SecurityError");
  EXPECT_TRUE(reports("panel-4").empty());
}

}  // namespace
}  // namespace velko::e2e
