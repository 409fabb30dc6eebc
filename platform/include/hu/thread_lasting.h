// What the platform keeps for a thread lasts as long as any call the thread
// can make. A C++ thread_local object is destroyed at its thread's end
// before the thread is quite gone, and on the thread that ends the process
// before exit() runs the program's static destructors and atexit handlers,
// which may call the platform as any code may (a module window's static
// object that closes its link and waits for the link's threads, handling
// what is sent to it meanwhile): a call then found the thread's state
// destroyed under it.
//
// So a thread's state is made at its first use and given back at the
// thread's end after its thread_local objects, the last made first; the
// thread that ends the process keeps it for good.
#pragma once

namespace hu {

// Runs `end(arg)` when the calling thread ends, after its thread_local
// objects, those registered last first; never on the thread that ends the
// process (exit() or a return from main).
void AtThreadEnd(void (*end)(void*), void* arg);

// One T per thread, made at its first use. One object of this type per T:
// it names the thread's T, and holds nothing itself.
template <class T>
class ThreadLasting {
 public:
  T& operator*() const { return Get(); }
  T* operator->() const { return &Get(); }
  static T& Get() {
    T* t = t_;
    return t ? *t : Make();
  }
  // The thread's T if it has one, without making it.
  static T* Made() { return t_; }

 private:
  static T& Make() {
    T* t = new T();
    t_ = t;
    AtThreadEnd(
        [](void* p) {
          // A call the destructor makes finds a new one, given back in turn.
          t_ = nullptr;
          delete static_cast<T*>(p);
        },
        t);
    return *t;
  }
  static inline thread_local T* t_ = nullptr;
};

}  // namespace hu
