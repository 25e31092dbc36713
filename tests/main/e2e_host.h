// What the end-to-end tests of the test host share: its environment (the
// fake web application through its proxy, trusted only by the host; web data,
// sign-in folder and record user name of the test's own) and the reports
// that pages post back.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "fake_webapp.h"

namespace velko::testing {

// Reports travel back as POSTs to the page's own host: /__report?kind=K.
inline constexpr const char* kReportPath = "/__report";

// Shared by every page: command calls that settle to {ok} or {err}, the
// location, camera, notification and pointer-lock probes, and the report.
inline constexpr const char* kPageLib = R"JS(
'use strict';
function ready() {
  return new Promise((resolve) => {
    const look = () => (window.__FW__ ? resolve() : setTimeout(look, 20));
    look();
  });
}
function call(command, args) {
  return window.__FW__.core.invoke(command, args).then(
      (value) => ({ok: value === undefined ? 'undefined' : value}),
      (error) => ({err: String(error)}));
}
function locate() {
  return new Promise((resolve) => {
    if (!navigator.geolocation) return resolve('no-api');
    navigator.geolocation.getCurrentPosition(
        () => resolve('position'), (e) => resolve('error-' + e.code), {timeout: 10000});
  });
}
async function capture() {
  if (!navigator.mediaDevices) return 'no-api';
  try {
    const stream = await navigator.mediaDevices.getUserMedia({video: true, audio: true});
    stream.getTracks().forEach((t) => t.stop());
    return 'stream';
  } catch (e) {
    return e.name;
  }
}
async function notify() {
  if (typeof Notification === 'undefined') return 'no-api';
  try {
    return await Notification.requestPermission();
  } catch (e) {
    return e.name;
  }
}
function lockPointer() {
  return new Promise((resolve) => {
    document.addEventListener('pointerlockchange', () => resolve('locked'), {once: true});
    document.addEventListener('pointerlockerror', () => resolve('error'), {once: true});
    try {
      const p = document.body.requestPointerLock();
      if (p && p.catch) p.catch((e) => resolve(e.name));
    } catch (e) {
      resolve(e.name);
    }
  });
}
function report(kind, data) {
  return fetch('/__report?kind=' + kind, {method: 'POST', body: JSON.stringify(data)});
}
)JS";

// This process's environment without what the host gets from the test, plus
// DISPLAY, LANG, the proxy, the certificate, a web-data folder, a sign-in
// folder and a record user name inside `app`'s folder, then `extra`, whose
// variables replace any of the same name.
[[nodiscard]] std::vector<std::string> host_environment(const fake::FakeWebApp& app,
                                                        const std::string& display,
                                                        const std::string& lang,
                                                        const std::vector<std::string>& extra);

// The record user name that host_environment gives the host.
[[nodiscard]] std::string host_vault_user(const fake::FakeWebApp& app);

// The bodies of every report of `kind` so far, parsed, in arrival order.
[[nodiscard]] std::vector<nlohmann::json> reports(const fake::FakeWebApp& app, const std::string& kind);
// Waits until there are at least `count` reports of `kind`; the last one of
// them, or an empty object (and a test failure) after `limit`.
nlohmann::json wait_report(const fake::FakeWebApp& app, const std::string& kind,
                           std::chrono::milliseconds limit = std::chrono::seconds(60), std::size_t count = 1);

}  // namespace velko::testing
