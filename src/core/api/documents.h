#pragma once
// The documents page: every folder under DocumentRootDir that holds a description file named
// DocumentConfigFn is a document, named by the description's top-level YAML key "name". The tree
// is walked on every request; nothing is kept.
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "lib/http/request.h"

namespace api {

struct configYaml {
  std::string Name;
};
BOOST_DESCRIBE_STRUCT(configYaml, (), (Name))

struct Document {
  configYaml Config;
  std::string ConfigFile;    // the description file as read
  std::string TemplateFile;  // always empty
};
BOOST_DESCRIBE_STRUCT(Document, (), (Config, ConfigFile, TemplateFile))

// The documents in walk order: depth first, the root first, then each folder's entries in
// byte-wise order of their names, a sub-folder entered before the next name. Symbolic links are
// never entered. A description that is not YAML, or has no "name", gives an empty Name. A root
// that cannot be examined or listed, an entry that cannot be examined and a description that
// cannot be read fail with lib::Error; a sub-folder that cannot be listed is passed over.
std::vector<Document> getDocumentsFromFS();

lib::http::Handler documentsHandler();

}  // namespace api
