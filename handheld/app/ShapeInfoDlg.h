#pragma once
// The "Info" dialog: one line per field name of the layer with the highlighted shape's value.
#include <string>

#include <QDialog>

class CLayer;
class QPlainTextEdit;

class CShapeInfoDlg : public QDialog {
public:
    // `attributes` holds the values, each followed by "|".
    CShapeInfoDlg(const CLayer& layer, const std::string& attributes, QWidget* parent = nullptr);

    static std::string BuildText(const CLayer& layer, const std::string& attributes);
    const std::string& Text() const { return text_; }

    QPlainTextEdit* m_editInfo = nullptr;

private:
    std::string text_;
};
