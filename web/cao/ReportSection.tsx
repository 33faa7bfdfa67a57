import type { Report } from "./useReport";

const REPORT_STATUSES = new Set(["done", "failed", "paused", "running"]);

/** The button to the delivery report, for a project under way or ended, and the report once read. */
export function ReportSection({ status, report, openReport, closeReport }: Report & { status: string | undefined }) {
  return (
    <>
      {REPORT_STATUSES.has(status ?? "") && (
        <div className="cao-actions">
          <button type="button" className="cao-btn" data-testid="cao-report-btn" onClick={() => void openReport()}>
            📄 看交付汇报
          </button>
        </div>
      )}
      {report !== undefined && (
        <section className="cao-section" data-testid="cao-report-view">
          <div className="cao-view-head">
            📄 交付汇报{" "}
            <button type="button" className="cao-btn" onClick={closeReport}>
              关闭
            </button>
          </div>
          <pre className="cao-report">{report}</pre>
        </section>
      )}
    </>
  );
}
