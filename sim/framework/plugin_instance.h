// The one simulator of its kind in a process (a device-host plugin's), with
// its control socket: made and started on first use, stopped and forgotten
// by Shutdown. The state is never destroyed: a host ends without unloading
// its plugins, and a simulator's threads may still run while it exits.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/log.h"
#include "sim/framework/control.h"

namespace hu::sim {

template <class T>
class PluginInstance {
 public:
  static std::shared_ptr<T> Current() {
    State& s = Get();
    std::lock_guard<std::mutex> g(s.lock);
    return s.current;
  }

  // `prepare` runs on a new simulator before it starts.
  static std::shared_ptr<T> Ensure(const std::function<void(T&)>& prepare = nullptr) {
    State& s = Get();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.current) return s.current;
    auto sim = std::make_shared<T>();
    if (prepare) prepare(*sim);
    std::string why;
    if (!sim->Start(&why)) {
      LogText(sim->name() + ": did not start: " + why);
      return nullptr;
    }
    s.current = sim;
    s.control = std::make_unique<ControlServer>();
    if (!s.control->Start({sim}, &why)) LogText(sim->name() + ": no control socket: " + why);
    return s.current;
  }

  static void Shutdown() {
    State& s = Get();
    std::shared_ptr<T> sim;
    {
      std::lock_guard<std::mutex> g(s.lock);
      sim = std::move(s.current);
      if (s.control) s.control->Stop();
      s.control.reset();
    }
    if (sim) sim->Stop();
  }

 private:
  struct State {
    std::mutex lock;
    std::shared_ptr<T> current;
    std::unique_ptr<ControlServer> control;
  };
  static State& Get() {
    static State* s = new State;
    return *s;
  }
};

}  // namespace hu::sim
