// The launcher's view of a unit: where it is, what the build provides, how
// its folder is laid out and filled, and its daemons (the unit server, the
// device host, the simulator host).
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace hu::launcher {

// A one-line error for the user; main prints "hu: <text>" and exits 1.
struct Failure {
  std::string text;
};
// A mistake in the command's words: "hu: <text>", exit 2.
struct Usage {
  std::string text;
};
// An error of the OS on a file the tool reads or writes (the unit's, a
// card's): "hu: <file>: <error>", exit 2.
struct OsError {
  std::string text;
};

// The whole host file `path`; throws OsError.
std::string ReadHostFile(const std::string& path);
// The whole of the unit's own file `path` ("" when there is none), a link
// in its place not followed; throws OsError when it cannot be read.
std::string ReadUnitText(const std::string& path);
// Replaces the host file `path` with `bytes`, whole or not at all through a
// power cut: written beside it as `path` + `temp_suffix`, flushed, renamed
// over it, the folder flushed. A new file gets `mode`. Throws OsError (the
// temporary file removed, the target unchanged).
void SaveHostFile(const std::string& path, const std::string& bytes, unsigned mode = 0600,
                  const std::string& temp_suffix = ".new");

// The unit folder: --unit DIR (`option`, when given), else HU_UNIT, else
// the default ($XDG_STATE_HOME or ~/.local/state)/headunit/unit. Absolute,
// its links resolved: one folder has one name. Throws Usage for an empty
// --unit or when there is no default (ChooseUnitFolder).
std::string UnitDir(const std::string* option);
// The build tree the tool runs from (HU_BUILD_DIR, else three levels above
// this executable: build/tools/hu/hu).
std::string BuildDir();

// The "entry|file" lines of one of the build's manifests.
std::vector<std::pair<std::string, std::string>> ReadManifest(const std::string& path);

// Throws Failure with the reason when the unit folder is not its user's
// alone (UnitFolderProblem): another user owns it, or may change it or a
// folder above it.
void CheckUnitFolder(const std::string& unit);
// Creates the folder layout (fs/NAND Flash/APP, fs/SDMMC Card, fs/Windows,
// run/), and the folders above it, when missing, each its user's alone
// whatever the umask; keeps what exists.
void CreateLayout(const std::string& unit);
// Throws Failure with the reason and its remedy when an entry in the unit
// folder could have been put there by another user, or is a FIFO or a
// device (UnitFilesProblem).
void CheckUnitFiles(const std::string& unit);
// Writes the simulator lines of unit.conf from the build's sim manifest,
// keeping every other line the user wrote.
void WriteConfig(const std::string& unit, const std::string& build);
// Copies the built programs and libraries into \NAND Flash\APP\ (the
// platform's programs, named "\Windows\NAME" in the manifest, into
// \Windows\) and a stand-in under the name of every sibling program the
// build lacks. A file already there from the same build is left as it is.
// Returns the number of files copied.
int Install(const std::string& unit, const std::string& build);
// The version files of \NAND Flash\ that a device leaves its factory
// with (BootVersion.dat, OSVersion.dat, AppVersion.dat, MicomVersion.dat),
// each naming the factory set the simulated NAND and micom start with, as
// an update leaves them: the line "factory". One that is there (an
// update's) is kept. Returns the number of files written.
int InstallFactoryVersions(const std::string& unit);
// The edition the unit's edition file names; "" when there is none or it
// names no edition of this build.
std::string UnitEdition(const std::string& unit);
// Writes \NAND Flash\APP\BuyerCode.kvo: the edition name in UTF-16LE, no
// byte-order mark, no line end.
void WriteEdition(const std::string& unit, const std::string& edition);
// The edition's navigation program on the map card: the stand-in under the
// folder and program the edition names, with the Wayfell navigation's
// library of our own beside it. Returns the number of files copied.
int InstallNavigation(const std::string& unit, const std::string& build, const std::string& edition);

// A DMB edition's unit: \NAND Flash\APP\Appls\, the key
// HKLM\SOFTWARE\KVO\DMB, ansi_codepage from the region (unless set) and
// DMB0: loaded at the device host's start. Other editions: no DMB0:. Runs
// at every start (one as it stands too, with the edition installed), after
// WriteConfig, before the daemons start.
void PrepareDmbUnit(const std::string& unit, const std::string& edition, const std::string& build);

// Appends [key] and its value lines to the unit's registry.txt unless the
// key is there already (compared without regard to case).
void EnsureRegistryKey(const std::string& unit, const std::string& key, const std::string& values);
// The registry values the rear media players read from a unit's start.
void PrepareRearMediaUnit(const std::string& unit);

// Empties run/standin/: each start's stand-in records begin afresh.
void ClearStandInRecords(const std::string& unit);

// True while the unit's server answers on run/server.sock and, when the
// launcher started it, its process is there.
bool Running(const std::string& unit);
// A start of the unit under way: held from before its daemons start until
// the start ends, however it ends. A second start of the same folder,
// whatever name it gives it, is refused meanwhile (Failure).
class StartLock {
 public:
  explicit StartLock(const std::string& unit);
  ~StartLock();
  StartLock(const StartLock&) = delete;
  StartLock& operator=(const StartLock&) = delete;

 private:
  int fd_;
};
bool StartUnderWay(const std::string& unit);
// A start leaves a mark until the unit is up: one that ended before (a
// failure, Ctrl-C) leaves the unit degraded, and says why; a stop clears
// it.
void MarkStartUnfinished(const std::string& unit, const std::string& why);
void ClearStartMark(const std::string& unit);
// Why the last start did not finish; "" when it did (or none ran).
std::string UnfinishedStart(const std::string& unit);

// Starts the daemons and waits until each answers; on a failure stops what
// it started and throws.
void StartDaemons(const std::string& unit, const std::string& build);
// Ends the unit's programs, then the daemons; waits until none is left.
// Returns the number of processes ended.
int StopAll(const std::string& unit);

// A daemon of the unit as its pid file names it.
struct Daemon {
  std::string program;  // "hu-unitd", "hu-devhost", "hu-sim"
  pid_t pid = 0;
  bool alive = false;   // the process is there, and it is that daemon
};
// The daemons whose pid files are in run/ (the launcher started them and
// no stop has ended them), in the order they start.
std::vector<Daemon> Daemons(const std::string& unit);
// Whether process `pid` is there, and has not ended (a zombie has).
bool Alive(pid_t pid);
// Whether any process of the unit (a program or a daemon) is still there.
bool AnyProcessLeft(const std::string& unit);
// The processes of the unit (its programs and daemons), found by the unit
// folder their environment names: also those of a folder that is gone.
std::vector<pid_t> UnitProcessIds(const std::string& unit);
// The name process `pid` runs under ("" when it is gone).
std::string ProcessName(pid_t pid);

// A unit whose processes run, as the processes of this user name it.
struct RunningUnit {
  std::string folder;
  size_t processes = 0;
};
// The units of this user whose programs or daemons run, by folder.
std::vector<RunningUnit> RunningUnits();

// A power cut: every process of the unit ends at once (SIGKILL), nothing
// saved on the way out. Returns the number of processes ended.
int CutPower(const std::string& unit);
// A NAND write past the reserved area (the simulated chip leaves
// UNIT/nand.fs-lost) lost the file system: empties \NAND Flash\. True
// when it did.
bool EmptyLostFileSystem(const std::string& unit);

}  // namespace hu::launcher
