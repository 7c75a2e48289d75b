/*
 * Shows the highlighted shape's values beside the layer's field names in a read-only text box.
 * BuildText makes the text once, in the constructor; Text() returns it with its CR LF line ends,
 * while the editor gets plain LF.
 */
#include "handheld/app/ShapeInfoDlg.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "handheld/framework/Util.h"
#include "handheld/map/Layer.h"

std::string CShapeInfoDlg::BuildText(const CLayer& layer, const std::string& attributes) {
    std::string text = "**" + layer.Name() + "**\r\n";
    // Kept in a local because the string_view below points into it.
    const std::string names = layer.GetFieldNames();
    std::string_view nameRest = names, valueRest = attributes;
    std::string name = Util::NextToken(nameRest);
    // Names and values are paired by position: names A and B with values "12|7|" give "A: 12" and
    // "B: 7". The first empty name ends the list, and values beyond it are not shown.
    while (!name.empty()) {
        text += name + ": ";
        name = Util::NextToken(nameRest);
        text += Util::NextToken(valueRest) + "\r\n";
    }
    return text;
}

CShapeInfoDlg::CShapeInfoDlg(const CLayer& layer, const std::string& attributes, QWidget* parent)
    : QDialog(parent), text_(BuildText(layer, attributes)) {
    setWindowTitle(QStringLiteral("Info"));
    resize(236, 250);  // the handheld's screen is 240 pixels wide
    m_editInfo = new QPlainTextEdit(this);
    m_editInfo->setReadOnly(true);
    m_editInfo->setPlainText(QString::fromStdString(text_).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_editInfo);
}
