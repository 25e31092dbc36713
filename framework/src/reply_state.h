// The one answer of a page call: settled once, from any thread.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "framework/framework.h"

namespace fw {

struct Reply::State {
  // Receives the answer once: ok with the JSON text of the value, or not ok
  // with the JSON text of the error string. Called on the answering thread.
  using Sink = std::function<void(bool ok, std::string json)>;

  State(std::string command, Sink sink) : command(std::move(command)), sink(std::move(sink)) {}
  // A call dropped unanswered still settles the page's promise.
  ~State();

  // True when this answer was the first.
  bool settle(bool ok, std::string json);

  std::string command;
  std::mutex lock;
  bool answered = false;
  Sink sink;
};

}  // namespace fw
