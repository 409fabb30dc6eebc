// Shared memory of the unit: named file mappings and the shared sections of
// libraries. Each is a memfd held by the server; every process that opens
// one holds a handle to it, so it lives while any of them does (a view
// keeps a handle of its own).
#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <winerror.h>

#include <algorithm>
#include <map>

#include "core/shared_fd.h"
#include "protocol/shared.h"
#include "server/objects.h"
#include "server/services.h"

namespace hu::server {
namespace {

class MemoryObject : public Object {
 public:
  MemoryObject(int fd, uint64_t size, Charge descriptor, Charge bytes)
      : Object(op::ObjectType::kMapping),
        fd_(fd),
        size_(size),
        descriptor_(std::move(descriptor)),
        bytes_(std::move(bytes)) {}
  ~MemoryObject() override { close(fd_); }
  bool IsSignalled(const Conn&) const override { return false; }
  int fd() const { return fd_; }
  uint64_t size() const { return size_; }

 private:
  int fd_;
  uint64_t size_;
  // Against its maker's bounds: one descriptor of the server's each (a
  // stranger's twenty thousand filled the server's table), and its bytes.
  Charge descriptor_;
  Charge bytes_;
};

class SharedService : public Service {
 public:
  explicit SharedService(Server& server) : server_(server), objects_(server.Find<KernelObjects>()) {
    server.Handle(op::kMappingCreate, [this](Conn& c, WireReader& r, WireMessage&) { OnCreate(c, r); });
    server.Handle(op::kMappingOpen, [this](Conn& c, WireReader& r, WireMessage&) { OnOpen(c, r); });
    server.Handle(op::kSharedSection, [this](Conn& c, WireReader& r, WireMessage&) { OnSection(c, r); },
                   kWireMaxBody);  // the section's first contents
  }

 private:
  // New zero-filled memory for the caller; nullptr when it would pass a
  // bound (`*error` ERROR_NOT_ENOUGH_QUOTA, told) or the host refuses it
  // (ERROR_NOT_ENOUGH_MEMORY, logged).
  std::shared_ptr<MemoryObject> Make(Conn& c, const std::string& label, uint64_t size, int32_t* error) {
    *error = ERROR_NOT_ENOUGH_QUOTA;
    Charge descriptor, bytes;
    if (!server_.Take(c, &descriptor, Kept::kDescriptors, 1, "shared memory") ||
        !server_.Take(c, &bytes, Kept::kMappingBytes, size, "shared memory"))
      return nullptr;
    // The caller's handle to it fits too.
    if (!server_.quotas().Fits(*c.process, Kept::kHandles, 1)) {
      server_.TellRefused(c, Kept::kHandles, "shared memory");
      return nullptr;
    }
    *error = ERROR_NOT_ENOUGH_MEMORY;
    int fd = NewSharedMemory(("hu:" + label).c_str(), size);
    if (fd < 0) {
      server_.Log("shared memory %s of %llu bytes: %s", label.c_str(), static_cast<unsigned long long>(size),
                  strerror(errno));
      return nullptr;
    }
    return std::make_shared<MemoryObject>(fd, size, std::move(descriptor), std::move(bytes));
  }

  void ReplyWithFd(Conn& c, const std::shared_ptr<MemoryObject>& m, const WireWriter& w) {
    int fd = m->fd();
    server_.Reply(c, 0, w, &fd, 1);
  }

  void OnCreate(Conn& c, WireReader& r) {
    std::u16string name;
    uint64_t size = 0;
    r.GetStr(name, op::kMaxObjectName);
    r.Get(size);
    if (!r.AtEnd()) return server_.Refuse(c, "MappingCreate: malformed");
    if (!name.empty()) {
      if (std::shared_ptr<Object> existing = objects_->FindNamed(name)) {
        auto m = std::dynamic_pointer_cast<MemoryObject>(existing);
        if (!m) return server_.Reply(c, ERROR_INVALID_HANDLE);  // the name is another kind's
        const uint32_t h = server_.AddHandle(c, m);
        if (!h) return server_.Reply(c, ERROR_NOT_ENOUGH_QUOTA);
        WireWriter w;
        w.Put(h);
        w.Put(static_cast<uint32_t>(ERROR_ALREADY_EXISTS));
        w.Put(m->size());
        return ReplyWithFd(c, m, w);
      }
    }
    if (size == 0 || size > op::kMappingMaxSize) return server_.Reply(c, ERROR_INVALID_PARAMETER);
    int32_t error = 0;
    std::shared_ptr<MemoryObject> m = Make(c, "mapping", size, &error);
    if (!m) return server_.Reply(c, error);
    m->set_name(name);
    objects_->AddNamed(m);
    WireWriter w;
    w.Put(c.process->AddHandle(m));
    w.Put(0u);
    w.Put(size);
    ReplyWithFd(c, m, w);
  }

  void OnOpen(Conn& c, WireReader& r) {
    std::u16string name;
    r.GetStr(name, op::kMaxObjectName);
    if (!r.AtEnd()) return server_.Refuse(c, "MappingOpen: malformed");
    std::shared_ptr<Object> obj = name.empty() ? nullptr : objects_->FindNamed(name);
    if (!obj) return server_.Reply(c, ERROR_FILE_NOT_FOUND);
    auto m = std::dynamic_pointer_cast<MemoryObject>(obj);
    if (!m) return server_.Reply(c, ERROR_INVALID_HANDLE);
    const uint32_t h = server_.AddHandle(c, m);
    if (!h) return server_.Reply(c, ERROR_NOT_ENOUGH_QUOTA);
    WireWriter w;
    w.Put(h);
    w.Put(m->size());
    ReplyWithFd(c, m, w);
  }

  void OnSection(Conn& c, WireReader& r) {
    std::string name;
    uint64_t size = 0;
    std::vector<uint8_t> initial;
    r.GetStr8(name, op::kSectionMaxName);
    r.Get(size);
    r.GetBytes(initial, static_cast<uint32_t>(std::min<uint64_t>(size, op::kMappingMaxSize)));
    if (!r.AtEnd() || name.empty()) return server_.Refuse(c, "SharedSection: malformed");
    if (size == 0 || size > op::kMappingMaxSize) return server_.Reply(c, ERROR_INVALID_PARAMETER);
    std::shared_ptr<MemoryObject> m;
    auto it = sections_.find(name);
    if (it != sections_.end()) m = it->second.lock();
    bool created = !m;
    if (m && m->size() != size) {
      // Two builds disagree on the block's layout: sharing it would corrupt both.
      server_.LogRequest(c, "shared section %s: %s (pid %u) asks for %llu bytes, it has %llu; refused",
                         name.c_str(), c.process->name.c_str(), c.process->pid, static_cast<unsigned long long>(size),
                         static_cast<unsigned long long>(m->size()));
      return server_.Reply(c, ERROR_INVALID_PARAMETER);
    }
    if (!created && !server_.quotas().Fits(*c.process, Kept::kHandles, 1)) {
      server_.TellRefused(c, Kept::kHandles, "a shared section");
      return server_.Reply(c, ERROR_NOT_ENOUGH_QUOTA);
    }
    if (created) {
      int32_t error = 0;
      m = Make(c, name, size, &error);
      if (!m) return server_.Reply(c, error);
      // The contents are in place before any process can map the block.
      if (!initial.empty() && pwrite(m->fd(), initial.data(), initial.size(), 0) != static_cast<ssize_t>(initial.size())) {
        server_.Log("shared section %s: cannot fill it: %s", name.c_str(), strerror(errno));
        return server_.Reply(c, ERROR_NOT_ENOUGH_MEMORY);
      }
      sections_[name] = m;
    }
    // The process's handle keeps the section for as long as it lives.
    c.process->AddHandle(m);
    WireWriter w;
    w.Put(static_cast<uint8_t>(created ? 1 : 0));
    ReplyWithFd(c, m, w);
  }

  Server& server_;
  KernelObjects* objects_;
  std::map<std::string, std::weak_ptr<MemoryObject>> sections_;
};

}  // namespace

std::unique_ptr<Service> MakeSharedService(Server& s) { return std::make_unique<SharedService>(s); }

}  // namespace hu::server
