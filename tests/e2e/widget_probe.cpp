// A Qt plugin that a desktop test loads into the real program (QT_QPA_GENERIC_PLUGINS) to read
// what its windows show, which the X server cannot tell: every time a window is shown, the
// texts of every shown window go to the file named by WIDGET_PROBE_FILE, a line each:
//   window<TAB>title, then its button<TAB>text, label<TAB>text and column<TAB>text lines.
// The file is replaced whole, so a reader never sees half of it.
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QGenericPlugin>
#include <QHeaderView>
#include <QLabel>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

namespace {

class Probe : public QObject {
  public:
    explicit Probe(QString file) : file_(std::move(file)) {}

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && object->isWidgetType() &&
            static_cast<QWidget*>(object)->isWindow() && !pending_) {
            // Once the window is laid out and its texts are set.
            pending_ = true;
            QTimer::singleShot(0, this, [this] {
                pending_ = false;
                Write();
            });
        }
        return false;
    }

  private:
    static QString Line(const char* kind, const QString& text) {
        QString flat = text;
        flat.replace('\n', ' ').replace('\t', ' ');
        return QString("%1\t%2\n").arg(kind, flat);
    }

    void Write() {
        QString out;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible()) continue;
            out += Line("window", window->windowTitle());
            for (auto* b : window->findChildren<QAbstractButton*>())
                if (b->isVisible() && !b->text().isEmpty()) out += Line("button", b->text());
            for (auto* l : window->findChildren<QLabel*>())
                if (l->isVisible() && !l->text().isEmpty()) out += Line("label", l->text());
            for (auto* h : window->findChildren<QHeaderView*>()) {
                if (!h->isVisible() || h->orientation() != Qt::Horizontal || !h->model()) continue;
                for (int i = 0; i < h->count(); ++i)
                    if (!h->isSectionHidden(i))
                        out += Line("column", h->model()->headerData(i, Qt::Horizontal).toString());
            }
        }
        QSaveFile file(file_);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(out.toUtf8());
            file.commit();
        }
    }

    QString file_;
    bool pending_ = false;
};

}  // namespace

class WidgetProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "widget_probe.json")

  public:
    QObject* create(const QString&, const QString&) override {
        const QString file = qEnvironmentVariable("WIDGET_PROBE_FILE");
        if (file.isEmpty() || !QCoreApplication::instance()) return nullptr;
        auto* probe = new Probe(file);
        QCoreApplication::instance()->installEventFilter(probe);
        return probe;
    }
};

#include "widget_probe.moc"
