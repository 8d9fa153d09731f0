#include "lib/config/deviceconfiguration.h"

namespace qm::config {

using schema::MakeField;
using schema::Omit;
using schema::XmlForm;
using DC = DeviceConfiguration;

namespace {

constexpr schema::Field kObservedFolderFields[] = {
    MakeField<&ObservedFolder::Time>("Time", XmlForm::kAttr, "time", Omit::kNo, "time"),
    MakeField<&ObservedFolder::ID>("ID", XmlForm::kAttr, "id", Omit::kNo, "id"),
    MakeField<&ObservedFolder::Label>("Label", XmlForm::kAttr, "label", Omit::kNo, "label"),
};

constexpr schema::Field kDeviceFields[] = {
    MakeField<&DC::DeviceID>("DeviceID", XmlForm::kAttr, "id", Omit::kNo, "deviceID"),
    MakeField<&DC::Name>("Name", XmlForm::kAttr, "name", Omit::kEmpty, "name"),
    MakeField<&DC::Addresses>("Addresses", XmlForm::kElem, "address", Omit::kEmpty, "addresses",
                              "dynamic"),
    MakeField<&DC::Compression>("Compression", XmlForm::kAttr, "compression", Omit::kNo,
                                "compression"),
    MakeField<&DC::CertName>("CertName", XmlForm::kAttr, "certName", Omit::kEmpty, "certName"),
    MakeField<&DC::Introducer>("Introducer", XmlForm::kAttr, "introducer", Omit::kNo, "introducer"),
    MakeField<&DC::SkipIntroductionRemovals>("SkipIntroductionRemovals", XmlForm::kAttr,
                                             "skipIntroductionRemovals", Omit::kNo,
                                             "skipIntroductionRemovals"),
    MakeField<&DC::IntroducedBy>("IntroducedBy", XmlForm::kAttr, "introducedBy", Omit::kNo,
                                 "introducedBy"),
    MakeField<&DC::Paused>("Paused", XmlForm::kElem, "paused", Omit::kNo, "paused"),
    MakeField<&DC::AllowedNetworks>("AllowedNetworks", XmlForm::kElem, "allowedNetwork",
                                    Omit::kEmpty, "allowedNetworks"),
    MakeField<&DC::AutoAcceptFolders>("AutoAcceptFolders", XmlForm::kElem, "autoAcceptFolders",
                                      Omit::kNo, "autoAcceptFolders"),
    MakeField<&DC::MaxSendKbps>("MaxSendKbps", XmlForm::kElem, "maxSendKbps", Omit::kNo,
                                "maxSendKbps"),
    MakeField<&DC::MaxRecvKbps>("MaxRecvKbps", XmlForm::kElem, "maxRecvKbps", Omit::kNo,
                                "maxRecvKbps"),
    MakeField<&DC::IgnoredFolders>("IgnoredFolders", XmlForm::kElem, "ignoredFolder", Omit::kNo,
                                   "ignoredFolders"),
    MakeField<&DC::PendingFolders>("PendingFolders", XmlForm::kElem, "pendingFolder", Omit::kNo,
                                   "pendingFolders"),
    MakeField<&DC::MaxRequestKiB>("MaxRequestKiB", XmlForm::kElem, "maxRequestKiB", Omit::kNo,
                                  "maxRequestKiB"),
};

}  // namespace

const schema::Record ObservedFolder::kRecord{kTypeName, kObservedFolderFields};
const schema::Record DeviceConfiguration::kRecord{kTypeName, kDeviceFields};

}  // namespace qm::config
