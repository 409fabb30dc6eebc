#include "hu/thread_lasting.h"

#include <pthread.h>

#include <utility>
#include <vector>

namespace hu {
namespace {

struct Ends {
  std::vector<std::pair<void (*)(void*), void*>> list;
};

// A key's destructor runs at a thread's end after the thread's C++
// thread_local objects are destroyed, and exit() runs none.
pthread_key_t EndsKey() {
  static const pthread_key_t key = [] {
    pthread_key_t k;
    pthread_key_create(&k, [](void* p) {
      // The key holds nothing while this runs: what the ends register
      // makes a list of its own, which the key's next round runs.
      auto* ends = static_cast<Ends*>(p);
      while (!ends->list.empty()) {
        auto [end, arg] = ends->list.back();
        ends->list.pop_back();
        end(arg);
      }
      delete ends;
    });
    return k;
  }();
  return key;
}

}  // namespace

void AtThreadEnd(void (*end)(void*), void* arg) {
  const pthread_key_t key = EndsKey();
  auto* ends = static_cast<Ends*>(pthread_getspecific(key));
  if (!ends) {
    ends = new Ends();
    pthread_setspecific(key, ends);
  }
  ends->list.emplace_back(end, arg);
}

}  // namespace hu
