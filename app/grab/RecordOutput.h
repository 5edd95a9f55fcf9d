// The records of a many-pages run on their way out: each written whole and
// never between the pieces of another, from whichever thread made it; a
// record that fits in one piece goes out in one write, and a larger one in
// pieces as it is written, never gathered whole. On a terminal the records
// are made visible as TerminalText.h says.
#pragma once

#include <atomic>
#include <mutex>

#include "app/OutputFile.h"
#include "app/crawl/Record.h"
#include "app/grab/GrabOptions.h"

namespace morvane {

class TRecordOutput {
 public:
  // file must outlive this; terminal: the file is one.
  TRecordOutput(TOutputFile& file, RecordFormat format, TCsvCells cells, TSourceInLine source,
                bool terminal);

  // CSV's header row; nothing for JSON Lines.
  bool Begin();
  // The record whole, from any thread; false once the file has failed, by
  // this record or an earlier one.
  bool Write(const TPageRecord& record);

 private:
  class TPieces;

  TOutputFile& file_;
  const RecordFormat format_;
  const TCsvCells cells_;
  const TSourceInLine source_;
  const bool terminal_;
  std::mutex mutex_;  // the file's, while a record goes out
  std::atomic<bool> failed_{false};  // read without the lock: a failed run writes no more
};

}  // namespace morvane
