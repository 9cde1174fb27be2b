/*
 * Builds the command tree that a command line is matched against and ties each option to the
 * command object it fills. The small helpers turn strings and a setter into a declaration, and the
 * add functions group the options that several commands share. The constructor creates the command
 * objects first, then one node for each, and moves the finished nodes under the root last. No
 * option value is read here: the setters run later and write straight into the command members of
 * the tree.
 */
#include "kepto/cli/CommandTree.hpp"

#include "kepto/command/Kepto.hpp"

namespace nl::morvane::kepto::cli {

namespace {

using command::SharedProperties;
using tls::platform::core::SecretChars;

// The setter goes into setText, which serves the kinds Text, TextList and Choice alike. A caller
// that wants one of the latter two changes kind on the result and leaves the setter as it is.
OptionDecl text(std::string shortName, std::string longName, std::string label, std::string description,
                std::function<void(std::string)> set) {
  OptionDecl decl{.shortName = std::move(shortName),
                  .longName = std::move(longName),
                  .kind = Kind::Text,
                  .label = std::move(label),
                  .description = std::move(description)};
  decl.setText = std::move(set);
  return decl;
}

// The setter receives a number that is already converted. Ranges are not checked at this point: a
// time-out of 0, for example, is stored as given and replaced by the default in
// SharedProperties::createClient.
OptionDecl int32(std::string shortName, std::string longName, std::string label, std::string description,
                 std::function<void(std::int32_t)> set) {
  OptionDecl decl{.shortName = std::move(shortName),
                  .longName = std::move(longName),
                  .kind = Kind::Int32,
                  .label = std::move(label),
                  .description = std::move(description)};
  decl.setInt = std::move(set);
  return decl;
}

// flagDefault only describes the value that holds without the option, so it must agree with the
// initial value of the member the setter writes. For --resolve-ca both are true; changing one
// alone would make the declaration and the command disagree.
OptionDecl flag(std::string shortName, std::string longName, bool flagDefault, std::string description,
                std::function<void(bool)> set) {
  OptionDecl decl{.shortName = std::move(shortName),
                  .longName = std::move(longName),
                  .kind = Kind::Flag,
                  .description = std::move(description),
                  .flagDefault = flagDefault};
  decl.setFlag = std::move(set);
  return decl;
}

// The setters capture shared by reference, so it must outlive the options. Each command passes its
// own SharedProperties, so a value set for one command does not reach another.
void addSharedProperties(std::vector<OptionDecl>& options, SharedProperties& shared) {
  OptionDecl url = text("-u", "--url", "<url>", "Url of the target server to extract the certificates",
                        [&shared](std::string value) { shared.urls.push_back(std::move(value)); });
  // Only the kind changes, because the setter from text already appends: called with two values,
  // it leaves two entries in urls, in the order of the calls.
  url.kind = Kind::TextList;
  url.required = true;
  options.push_back(std::move(url));
  options.push_back(int32("-t", "--timeout", "<milliseconds>", "Amount of milliseconds till the capture should timeout",
                          [&shared](std::int32_t value) { shared.timeoutInMilliseconds = value; }));
  options.push_back(text("", "--proxy-host", "<host>", "Proxy host",
                         [&shared](std::string value) { shared.proxyHost = std::move(value); }));
  options.push_back(
      int32("", "--proxy-port", "<port>", "Proxy port", [&shared](std::int32_t value) { shared.proxyPort = value; }));
  options.push_back(text("", "--proxy-user", "<user>", "User for authenticating the user for the given proxy",
                         [&shared](std::string value) { shared.proxyUser = std::move(value); }));
  OptionDecl password{.longName = "--proxy-password",
                      .kind = Kind::Secret,
                      .description = "Password for authenticating the user for the given proxy"};
  // The password arrives as SecretChars and is moved into the command, so no plain string of it is
  // made on this path.
  password.setSecret = [&shared](SecretChars value) { shared.proxyPassword = std::move(value); };
  options.push_back(std::move(password));
  options.push_back(flag("", "--resolve-ca", true, "Indicator to automatically resolve the root ca",
                         [&shared](bool value) { shared.resolveRootCa = value; }));
}

void addDestination(std::vector<OptionDecl>& options, command::exports::FileExport& command) {
  options.push_back(text("-d", "--destination", "<path>",
                         "Destination of the to be stored file. Default is current directory if none is provided.",
                         [&command](std::string value) { command.destination = std::move(value); }));
}

// Added to the DER and PEM nodes. CombinableFileExport::plan reads the value to choose between one
// file for each url and one for each certificate.
void addCombined(std::vector<OptionDecl>& options, command::exports::CombinableFileExport& command) {
  options.push_back(flag("-c", "--combined", false,
                         "Indicator to either combine all of the certificate into one file for a given url or export "
                         "into individual files.",
                         [&command](bool value) { command.combined = value; }));
}

void addPassword(std::vector<OptionDecl>& options, command::exports::KeyStoreExportCommand& command) {
  options.push_back(text("-p", "--password", "<password>",
                         "TrustStore password. Default is plomvard if none is provided.",
                         [&command](std::string value) { command.password = SecretChars(value); }));
}

}  // namespace

// The commands keep a reference to the context, so it must outlive the tree. They are complete
// before the body runs, which lets the nodes below store their addresses in runnable and in the
// setters.
CommandTree::CommandTree(const command::CommandContext& context)
    : print(context), pkcs12(context), jks(context), der(context), pem(context) {
  CommandNode printNode{.name = std::string(command::PrintCommand::kName),
                        .description = std::string(command::PrintCommand::kDescription),
                        .runnable = &print};
  addSharedProperties(printNode.options, print.sharedProperties);
  // The setter gets the choice as declared, whatever case was typed. Searching backwards from
  // position 0 can match only at the start, so this is a prefix test: "PEM" gives Format::PEM,
  // while "X509" does not match and gives Format::X509.
  OptionDecl format = text("-f", "--format", "<format>", "To be printed certificate format", [this](std::string value) {
    print.format =
        value.rfind("PEM", 0) == 0 ? command::PrintCommand::Format::PEM : command::PrintCommand::Format::X509;
  });
  format.kind = Kind::Choice;
  // Keep this list in step with the setter above: a further choice that does not start with PEM
  // would silently select X509.
  format.choices = {"PEM", "X509"};
  printNode.options.push_back(std::move(format));

  CommandNode pkcs12Node{.name = std::string(command::exports::Pkcs12ExportCommand::kName),
                         .aliases = {"p12"},
                         .description = std::string(command::exports::Pkcs12ExportCommand::kDescription),
                         .runnable = &pkcs12};
  addSharedProperties(pkcs12Node.options, pkcs12.sharedProperties);
  addDestination(pkcs12Node.options, pkcs12);
  addPassword(pkcs12Node.options, pkcs12);

  CommandNode jksNode{.name = std::string(command::exports::JavaKeyStoreExportCommand::kName),
                      .description = std::string(command::exports::JavaKeyStoreExportCommand::kDescription),
                      .runnable = &jks};
  addSharedProperties(jksNode.options, jks.sharedProperties);
  addDestination(jksNode.options, jks);
  addPassword(jksNode.options, jks);

  CommandNode derNode{.name = std::string(command::exports::DerExportCommand::kName),
                      .description = std::string(command::exports::DerExportCommand::kDescription),
                      .runnable = &der};
  addSharedProperties(derNode.options, der.sharedProperties);
  addDestination(derNode.options, der);
  addCombined(derNode.options, der);

  CommandNode pemNode{.name = std::string(command::exports::PemExportCommand::kName),
                      .description = std::string(command::exports::PemExportCommand::kDescription),
                      .runnable = &pem};
  addSharedProperties(pemNode.options, pem.sharedProperties);
  addDestination(pemNode.options, pem);
  addCombined(pemNode.options, pem);
  // This option belongs to PEM alone, so it is declared in place. Its setter reaches the command
  // through this, which holds because the tree cannot be copied to another address.
  pemNode.options.push_back(
      flag("", "--include-header", true,
           "Indicator to either omit or include additional information above the BEGIN statement.",
           [this](bool value) { pem.includeHeader = value; }));

  // runnable stays null here, which marks a group: the node has sub-commands but nothing to run
  // itself.
  CommandNode exportNode{.name = std::string(command::ExportCommand::kName),
                         .description = std::string(command::ExportCommand::kDescription)};
  // An initializer list hands out its elements as const, so the nodes are copied into the vector
  // despite the moves. That does no harm to the setters: a copied one still refers to the same
  // command object.
  exportNode.subcommands = {std::move(pkcs12Node), std::move(jksNode), std::move(derNode), std::move(pemNode)};

  root_ =
      CommandNode{.name = std::string(command::Kepto::kName), .description = std::string(command::Kepto::kDescription)};
  // Both nodes are moved in once they are complete; a change to the local variables after this
  // would not reach the tree.
  root_.subcommands.push_back(std::move(printNode));
  root_.subcommands.push_back(std::move(exportNode));
}

}  // namespace nl::morvane::kepto::cli
