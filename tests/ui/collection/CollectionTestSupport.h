#pragma once
// A media list with its collection model and view, driven through a manual main queue.
#include "lists/ListTestSupport.h"
#include "lists/MediaListModel.h"
#include "ui/collection/MediaCollectionModel.h"
#include "ui/collection/MediaCollectionView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <cstdio>

namespace shrinkwell::test {

struct CollectionBench {
    ManualMainQueue main;
    MediaListModel list{main};
    MediaCollectionModel model{list, true};
    MediaCollectionView view;

    CollectionBench() {
        list.setContext(plainContext());
        view.setDataSource(&model);
        view.resize(820, 600);
    }

    // Runs the list's refresh loop and Qt's events until the list is idle.
    bool settle() {
        bool idle = false;
        list.whenIdle([&] { idle = true; });
        QElapsedTimer timer;
        timer.start();
        while (!idle && timer.elapsed() < 20000) {
            if (main.pump() == 0) QThread::msleep(1);
            QCoreApplication::processEvents();
        }
        return idle;
    }

    // Loads `count` items sorted smallest first and shows the view at `height`.
    bool showSorted(int count, int height) {
        list.setItems(items(count));
        list.setSort({MediaSortKey::size, true});
        if (!settle()) return false;
        view.resize(820, height);
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    }

    // Items v00.mov … with sizes growing with the index, one day apart.
    static std::vector<MediaItem> items(int count) {
        std::vector<MediaItem> out;
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "v%02d.mov", i);
            auto item = videoItem(name, 1'000'000 * (i + 1), 1 + i % 28);
            item.width = 1920;
            item.height = 1080;
            out.push_back(item);
        }
        return out;
    }
};

} // namespace shrinkwell::test
